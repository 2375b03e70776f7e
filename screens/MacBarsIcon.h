#pragma once

#include <QList>
#include <QRectF>

class QPainter;

namespace orvelle::screens {

// The small bars glyph of the Sort and Filter chips: capsule bars 1.5 high and 3 apart, one per width,
// in the muted colour, aligned within a 16 × 16 frame.
struct MacBarsIcon {
    static void paint(QPainter& painter, const QRectF& frame, const QList<qreal>& widths, Qt::Alignment alignment);
};

}  // namespace orvelle::screens

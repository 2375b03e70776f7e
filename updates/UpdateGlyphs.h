#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace orvelle::updates {

// The update views' own symbols, drawn like the kit's glyphs: "exclamationmark.circle.fill",
// "arrow.triangle.2.circlepath" and "AppIcon" (the application's mark, used when the application has no
// window icon). Anything else goes to the kit's registry.
namespace UpdateGlyphs {
void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);
}

}  // namespace orvelle::updates

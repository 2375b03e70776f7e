/*
 * Draws a stack of capsule bars, centred vertically on the frame and placed sideways by the
 * alignment flag, and leaves the painter's state as it found it.
 */
#include "screens/MacBarsIcon.h"

#include "ui/Drawing.h"

#include <QPainter>

namespace orvelle::screens {

void MacBarsIcon::paint(QPainter& p, const QRectF& frame, const QList<qreal>& widths, Qt::Alignment alignment) {
    // The height includes the gaps: three bars give 3 × 1.5 + 2 × 3 = 10.5, so the first starts
    // 5.25 above the centre.
    const qreal height = widths.size() * 1.5 + std::max<qsizetype>(0, widths.size() - 1) * 3;
    const QRectF box(frame.center() - QPointF(8, 8), QSizeF(16, 16));
    qreal y = box.center().y() - height / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (qreal w : widths) {
        const qreal x = alignment & Qt::AlignHCenter ? box.center().x() - w / 2
                        : alignment & Qt::AlignRight ? box.right() - w
                                                     : box.left();
        p.fillPath(Drawing::capsule(QRectF(x, y, w, 1.5)), QColor(148, 163, 184));
        y += 1.5 + 3;
    }
    p.restore();
}

}  // namespace orvelle::screens

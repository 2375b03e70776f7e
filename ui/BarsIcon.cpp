/*
 * Draws a centred column of rounded bars, one per width. barRects() lays them out in a 16 × 16
 * square at the origin, and paint() moves them to the middle of the given frame. The widget's
 * paintEvent() goes through the same paint() as views that draw the glyph themselves.
 */
#include "ui/BarsIcon.h"

#include "ui/Drawing.h"

#include <QPainter>

namespace orvelle::ui {

BarsIcon::BarsIcon(QList<qreal> widths, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), widths_(std::move(widths)), alignment_(alignment) {
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<QRectF> BarsIcon::barRects(const QList<qreal>& widths, Qt::Alignment alignment) {
    constexpr qreal height = 1.5;
    constexpr qreal spacing = 3;
    qreal stackWidth = 0;
    for (qreal w : widths) stackWidth = std::max(stackWidth, w);
    // There is one gap fewer than bars, so an empty list is handled apart. Widths 12, 8 and 4 give
    // 3 × 1.5 + 2 × 3 = 10.5, so y starts at 2.75 and left is 2.
    const qreal stackHeight = widths.isEmpty() ? 0 : widths.size() * height + (widths.size() - 1) * spacing;
    const qreal left = (16 - stackWidth) / 2;
    qreal y = (16 - stackHeight) / 2;
    QList<QRectF> rects;
    for (qreal w : widths) {
        // Left is the default; in that example the bar 8 wide starts at 2, at 4 when centred and
        // at 6 when right-aligned.
        qreal x = left;
        if (alignment & Qt::AlignHCenter) x = left + (stackWidth - w) / 2;
        else if (alignment & Qt::AlignRight) x = left + stackWidth - w;
        rects.append(QRectF(x, y, w, height));
        y += height + spacing;
    }
    return rects;
}

void BarsIcon::paint(QPainter& p, const QRectF& frame, const QList<qreal>& widths, Qt::Alignment alignment) {
    const QPointF origin = frame.center() - QPointF(8, 8);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const QRectF& r : barRects(widths, alignment)) p.fillPath(Drawing::capsule(r.translated(origin)), fill);
    p.restore();
}

void BarsIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), widths_, alignment_);
}

}  // namespace orvelle::ui

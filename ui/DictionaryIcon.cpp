/*
 * Draws the glyph through one static routine that needs no widget, and wraps it in a fixed-size
 * widget that repaints with its stored size and tint; lengths are multiples of size / 20, so the
 * proportions hold at any size.
 */
#include "ui/DictionaryIcon.h"

#include "ui/Drawing.h"
#include "ui/Font.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvelle::ui {

DictionaryIcon::DictionaryIcon(qreal size, QColor tint, QWidget* parent) : QWidget(parent), size_(size), tint_(tint) {
    setFixedSize(sizeHint());
    // Clicks and hovering go to whatever lies beneath the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DictionaryIcon::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

QRectF DictionaryIcon::cardRect(qreal size) {
    const qreal k = size / 20;
    return QRectF(2.5 * k, 1.8 * k, 11.4 * k, 13.2 * k);
}

void DictionaryIcon::paint(QPainter& p, const QPointF& origin, qreal size, const QColor& tint) {
    const qreal k = size / 20;
    const qreal w = strokeWidth(size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    QPainterPath back;
    back.moveTo(16.3 * k, 5 * k);
    back.lineTo(16.3 * k, 15.6 * k);
    back.quadTo(16.3 * k, 17 * k, 14.9 * k, 17 * k);
    back.lineTo(6 * k, 17 * k);
    QPen round(tint, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    round.setMiterLimit(10);
    p.strokePath(back, round);
    QPen miter(tint, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    miter.setMiterLimit(10);
    const QRectF card = cardRect(size);
    // The stroke runs half its width inside the card, so the corner radius shrinks by the same
    // amount: at size 20 the width is 1.6 and the radius 2.2 − 0.8 = 1.4.
    p.strokePath(Drawing::continuousRect(Drawing::strokeInset(card, w), std::max<qreal>(0, 2.2 * k - w / 2)), miter);
    p.setFont(Font::system(letterSize(size), QFont::DemiBold));
    p.setPen(tint);
    p.drawText(card, Qt::AlignCenter, QStringLiteral("A"));
    p.restore();
}

void DictionaryIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QPointF(0, 0), size_, tint_);
}

}  // namespace orvelle::ui

/*
 * Sizes, draws and hit-tests a button whose label is one glyph, with or without a disc behind it.
 * The symbol's frame drives the size hint, the disc and the glyph's centre. When a fill or border
 * is visible, isInside and outline both take their ellipse from discFor, so the two shapes agree;
 * otherwise they fall back to the base class.
 */
#include "ui/SymbolButton.h"

#include "ui/Glyphs.h"

#include <QPainter>

#include <cmath>

namespace orvelle::ui {

SymbolButton::SymbolButton(Symbol symbol, InteractiveStyle style, const QString& accessibleName, QWidget* parent)
    : InteractiveButton(style, parent), symbol_(std::move(symbol)) {
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateOutset();
}

// Rounding up keeps a fractional frame from being cut: 27.5 asks for 28, while painting still uses
// 27.5.
QSize SymbolButton::labelSizeHint() const {
    return QSize(int(std::ceil(symbol_.frame.width())), int(std::ceil(symbol_.frame.height())));
}

QMargins SymbolButton::labelBleed() const { return Drawing::shadowBleed(symbol_.shadow); }

// Half of the area's extra size goes to each radius. A 28 by 28 frame in an equal label, with an
// area 36 wide and 32 high, gives radii 18 and 16: an ellipse when the margins differ.
QRectF SymbolButton::discFor(const QRectF& area) const {
    const QRectF label = labelRect();
    const qreal side = std::min(symbol_.frame.width(), symbol_.frame.height());
    const qreal rx = side / 2 + (area.width() - label.width()) / 2;
    const qreal ry = side / 2 + (area.height() - label.height()) / 2;
    return QRectF(label.center() - QPointF(rx, ry), QSizeF(2 * rx, 2 * ry));
}

bool SymbolButton::isInside(const QPoint& pos) const {
    if (!onDisc()) return InteractiveButton::isInside(pos);
    const QRectF disc = discFor(QRectF(hitRect()));
    const qreal rx = disc.width() / 2, ry = disc.height() / 2;
    // The half-unit shift tests the pixel's centre rather than its top-left corner, which keeps
    // the hit shape symmetric.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - disc.center();
    return (d.x() * d.x()) / (rx * rx) + (d.y() * d.y()) / (ry * ry) <= 1;
}

QPainterPath SymbolButton::outline(const QRectF& rect) const {
    if (!onDisc()) return InteractiveButton::outline(rect);
    QPainterPath disc;
    disc.addEllipse(discFor(rect));
    return disc;
}

void SymbolButton::paintLabel(QPainter& p, const QRectF& rect, const LabelLook& look) {
    // The exact frame is centred in the given rectangle, so whatever the rounded-up layout size
    // adds is split evenly around it.
    const QRectF frame(rect.center() - QPointF(symbol_.frame.width() / 2, symbol_.frame.height() / 2), symbol_.frame);
    if (onDisc()) {
        const qreal side = std::min(frame.width(), frame.height());
        const QRectF disc(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        // Blurred, a circle's shadow and a fully rounded square's are alike; the latter is cached.
        Drawing::drawShadow(p, disc, side / 2, symbol_.shadow);
        QPainterPath circle;
        circle.addEllipse(disc);
        p.fillPath(circle, symbol_.circle);
        if (symbol_.circleStroke.alpha() > 0) {
            p.setPen(QPen(symbol_.circleStroke, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(Drawing::strokeInset(disc, 1));
        }
    }
    const qreal side = Glyphs::symbolSide(symbol_.size);
    Glyphs::paint(p, symbol_.name, QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  look.color.value_or(symbol_.color), symbol_.weight);
}

}  // namespace orvelle::ui

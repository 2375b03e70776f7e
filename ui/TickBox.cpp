/*
 * Draws a tick box that is off, on or mixed, and runs its action when clicked. A click leaves the
 * state alone, so it takes a call to setState to change the picture. When painting, paintLabel
 * hands the stored state to paintBox, which gets its colours and glyph from face.
 */
#include "ui/TickBox.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"

#include <QPainter>

namespace orvelle::ui {

TickBox::TickBox(bool isOn, bool isMixed, std::function<void()> action, QWidget* parent)
    : InteractiveButton(styleFor(isOn || isMixed), parent), on_(isOn), mixed_(isMixed) {
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

InteractiveStyle TickBox::styleFor(bool ticked) {
    return InteractiveStyle{ticked ? InteractiveStyle::Hover::fill : InteractiveStyle::Hover::surface, 8, {}};
}

void TickBox::setState(bool isOn, bool isMixed) {
    if (on_ == isOn && mixed_ == isMixed) return;
    on_ = isOn;
    mixed_ = isMixed;
    setInteractiveStyle(styleFor(on_ || mixed_));
    update();
}

// Mixed wins over on: with both set, the glyph is the minus.
TickBox::Face TickBox::face(bool isOn, bool isMixed) {
    const bool ticked = isOn || isMixed;
    return {ticked ? tickFill : QColor(Qt::white), ticked ? tickFill : offBorder,
            isMixed ? QStringLiteral("minus") : isOn ? QStringLiteral("checkmark") : QString()};
}

void TickBox::paintBox(QPainter& p, const QRectF& frame, bool isOn, bool isMixed) {
    const Face f = face(isOn, isMixed);
    const QRectF box(frame.center() - QPointF(8, 8), QSizeF(16, 16));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Drawing::continuousRect(box, 4), f.fill);
    // A pen is centred on its path, so the border's path is inset to keep the 1 wide line within
    // the box, and its radius drops from 4 to 3.5 to match.
    p.strokePath(Drawing::continuousRect(Drawing::strokeInset(box, 1), 3.5), QPen(f.border, 1));
    if (!f.glyph.isEmpty()) {
        const qreal side = Glyphs::symbolSide(9);
        Glyphs::paint(p, f.glyph, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), Qt::white, QFont::Bold);
    }
    p.restore();
}

void TickBox::paintLabel(QPainter& painter, const QRectF& rect, const LabelLook&) { paintBox(painter, rect, on_, mixed_); }

}  // namespace orvelle::ui

/*
 * Draws a 16 by 16 tick box and forwards clicks to a callback. A click leaves the marks as they
 * are; they change only when the owner calls setState, which repaints.
 */
#include "dictionary/MacTickBox.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"

#include <QPainter>

namespace orvelle {

MacTickBox::MacTickBox(bool isOn, bool isMixed, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), on_(isOn), mixed_(isMixed) {
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function would throw, so a box without an action ignores clicks.
        if (action) action();
    });
}

void MacTickBox::setState(bool isOn, bool isMixed) {
    // An unchanged state causes no repaint.
    if (on_ == isOn && mixed_ == isMixed) return;
    on_ = isOn;
    mixed_ = isMixed;
    update();
}

void MacTickBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool marked = on_ || mixed_;
    if (marked) {
        p.fillPath(Drawing::continuousRect(box, 4), filled);
        // Mixed wins over on: with both set, the minus is drawn.
        Glyphs::paint(p, mixed_ ? QStringLiteral("minus") : QStringLiteral("checkmark"), box.adjusted(3, 3, -3, -3),
                      Qt::white, QFont::Bold);
    } else {
        p.fillPath(Drawing::continuousRect(box, 4), Qt::white);
        p.strokePath(Drawing::continuousRect(Drawing::strokeInset(box, 1), 4), QPen(border, 1));
    }
}

}  // namespace orvelle

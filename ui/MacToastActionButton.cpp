/*
 * Draws a compact text button as a translucent white plate with a white title, the plate growing
 * more opaque under the pointer. Enter and leave events go through setHovering(), which moves a
 * 120 ms tween between 0 and 1, and paintEvent() turns its value into the plate's opacity.
 */
#include "ui/MacToastActionButton.h"

#include "ui/Drawing.h"
#include "ui/MacFont.h"
#include "ui/MacTheme.h"
#include "ui/MacTween.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvelle {

namespace {
QFont titleFont() { return MacFont::system(12.5, QFont::DemiBold); }
}  // namespace

MacToastActionButton::MacToastActionButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent), hover_(new MacTween(this, MacAnimation::easeOut(std::chrono::milliseconds(120)))) {
    setText(title);
    setAttribute(Qt::WA_Hover);
    // The button can be reached with the Tab key, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
}

QSize MacToastActionButton::sizeHint() const {
    // Rounding up keeps a fractional text width from being cut off. The 20 added below is the 10
    // on each side that paintEvent() takes away again: a title 41.3 wide gives 42 + 20 = 62.
    const qreal w = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(text()));
    return QSize(int(w) + 20, 26);
}

void MacToastActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Runs from 0.16 at rest to 0.26 when hovered; halfway through the fade it is 0.21.
    const qreal opacity = 0.16 + (0.26 - 0.16) * hover_->value();
    p.fillPath(Drawing::continuousRect(QRectF(rect()), 7), MacTheme::withAlpha(Qt::white, qRound(opacity * 255)));
    // Set after the plate is filled, so pressing dims only the title.
    if (isDown()) p.setOpacity(0.7);
    p.setFont(titleFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(rect()).adjusted(10, 0, -10, 0), Qt::AlignCenter, text());
}

void MacToastActionButton::setHovering(bool on) {
    // Repeated reports of the same state leave the running tween alone.
    if (on == hovering_) return;
    hovering_ = on;
    hover_->setTarget(on ? 1 : 0);
}

void MacToastActionButton::enterEvent(QEnterEvent* e) {
    setHovering(true);
    QAbstractButton::enterEvent(e);
}

void MacToastActionButton::leaveEvent(QEvent* e) {
    setHovering(false);
    QAbstractButton::leaveEvent(e);
}

}  // namespace orvelle

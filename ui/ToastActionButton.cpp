/*
 * Draws and drives a small text button in which one tween links pointer state to appearance. Enter
 * and leave events go through setHovering, which gives the tween a new target, and painting turns
 * the tween's current value into the pill's opacity. Pressing, clicking and the Space key come
 * from QAbstractButton, with Enter tried first in keyPressEvent.
 */
#include "ui/ToastActionButton.h"

#include "ui/Drawing.h"
#include "ui/EnterKey.h"
#include "ui/FocusRing.h"
#include "ui/FocusVisible.h"
#include "ui/Font.h"
#include "ui/Theme.h"
#include "ui/Tween.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace orvelle::ui {

namespace {
// Measuring and painting share this font; a different one in either place would clip the title or
// leave uneven margins.
QFont titleFont() { return Font::system(12.5, QFont::DemiBold); }
}  // namespace

ToastActionButton::ToastActionButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent), hover_(new Tween(this, Animation::easeOut(std::chrono::milliseconds(120)))) {
    setText(title);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
}

QSize ToastActionButton::sizeHint() const {
    const qreal w = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(text()));
    // The 20 is the 10 points paintEvent insets on each side: a title 55.3 wide gives 56 + 20 =
    // 76.
    return QSize(int(w) + 20, 26);
}

void ToastActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Halfway through the hover the opacity is 0.21, an alpha of 54.
    const qreal opacity = 0.16 + (0.26 - 0.16) * hover_->value();
    const auto pill = [](const QRectF& r) { return Drawing::continuousRect(r, 7); };
    p.fillPath(pill(QRectF(rect())), Theme::withAlpha(Qt::white, qRound(opacity * 255)));
    // The save and restore keep the pressed dimming on the title, so the focus ring below is drawn
    // at full strength.
    p.save();
    if (isDown()) p.setOpacity(0.7);
    p.setFont(titleFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(rect()).adjusted(10, 0, -10, 0), Qt::AlignCenter, text());
    p.restore();
    if (FocusVisible::shows(this)) FocusRing::paintInside(p, QRectF(rect()), pill);
}

void ToastActionButton::keyPressEvent(QKeyEvent* e) {
    if (!pressOnEnter(*this, e)) QAbstractButton::keyPressEvent(e);
}

void ToastActionButton::setHovering(bool on) {
    if (on == hovering_) return;
    hovering_ = on;
    hover_->setTarget(on ? 1 : 0);
}

void ToastActionButton::enterEvent(QEnterEvent* e) {
    setHovering(true);
    QAbstractButton::enterEvent(e);
}

void ToastActionButton::leaveEvent(QEvent* e) {
    setHovering(false);
    QAbstractButton::leaveEvent(e);
}

}  // namespace orvelle::ui

#include "ui/MacInteractiveButton.h"

#include "ui/Drawing.h"
#include "ui/MacOutset.h"
#include "ui/MacTween.h"
#include "ui/MotionSettings.h"

#include <QEvent>
#include <QPainter>

namespace orvelle {

MacInteractiveButton::MacInteractiveButton(MacInteractiveStyle style, QWidget* parent)
    : QAbstractButton(parent),
      style_(style),
      hoverTween_(new MacTween(this, MacInteractiveMotion::hover())),
      pressTween_(new MacTween(this, MacInteractiveMotion::press())) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    MacOutset::apply(this, style_.padding);
    connect(this, &QAbstractButton::pressed, this, [this] { pressTween_->setTarget(1, !MotionSettings::shared().reduceMotion()); });
    connect(this, &QAbstractButton::released, this, [this] { pressTween_->setTarget(0, !MotionSettings::shared().reduceMotion()); });
    updateCursor();
}

void MacInteractiveButton::setInteractiveStyle(const MacInteractiveStyle& style) {
    style_ = style;
    MacOutset::apply(this, style_.padding);
    updateGeometry();
    update();
}

MacInteractiveStyle::Phase MacInteractiveButton::phase() const {
    return MacInteractiveStyle::phase(isEnabled(), hovering_, isDown());
}

QSize MacInteractiveButton::sizeHint() const {
    const QMargins& p = style_.padding;
    return labelSizeHint().grownBy(p);
}

QRectF MacInteractiveButton::labelRect() const { return QRectF(rect()).marginsRemoved(style_.padding.toMarginsF()); }

void MacInteractiveButton::paintEvent(QPaintEvent*) {
    using Phase = MacInteractiveStyle::Phase;
    const auto rest = MacInteractiveStyle::look(style_.hover, Phase::rest);
    const auto hovered = MacInteractiveStyle::look(style_.hover, Phase::hovered);
    const auto pressed = MacInteractiveStyle::look(style_.hover, Phase::pressed);
    // Hover and press blend independently, each with its own curve; a disabled button shows rest.
    const bool enabled = isEnabled();
    auto look = MacInteractiveStyle::blend(rest, hovered, enabled ? hoverTween_->value() : 0);
    look = MacInteractiveStyle::blend(look, pressed, enabled ? pressTween_->value() : 0);
    // The underline follows the state at once, without the hover animation.
    look.underline = phase() == Phase::hovered && style_.hover == MacInteractiveStyle::Hover::ghost;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.ground.alpha() > 0) painter.fillPath(Drawing::continuousRect(QRectF(rect()), style_.radius), look.ground);

    const QRectF label = labelRect();
    const LabelLook labelLook{look.labelColor, look.underline};
    if (look.multiply == QColor(Qt::white)) {
        painter.setOpacity(look.opacity);
        paintLabel(painter, label, labelLook);
        return;
    }
    // Multiply the label alone (never the ground): draw it into an image first.
    const qreal dpr = devicePixelRatioF();
    QImage image((label.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(painter.font());
        paintLabel(p, QRectF(QPointF(0, 0), label.size()), labelLook);
    }
    Drawing::multiply(image, look.multiply);
    painter.setOpacity(look.opacity);
    painter.drawImage(label.topLeft(), image);
}

void MacInteractiveButton::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    hoverTween_->setTarget(hovering ? 1 : 0, !MotionSettings::shared().reduceMotion());
    hoverChanged(hovering);
    update();
}

void MacInteractiveButton::enterEvent(QEnterEvent* event) {
    setHovering(isEnabled());
    QAbstractButton::enterEvent(event);
}

void MacInteractiveButton::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void MacInteractiveButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Disabling drops the hover at once; enabling brings it back only with the next hover change.
        if (!isEnabled()) setHovering(false);
        updateCursor();
        update();
    }
    QAbstractButton::changeEvent(event);
}

void MacInteractiveButton::updateCursor() {
    // Qt shows a widget's cursor exactly while the pointer is over it, which keeps the pointing hand
    // balanced on leave, on disable and when the widget goes away.
    if (isEnabled()) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
}

}  // namespace orvelle

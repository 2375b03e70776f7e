/*
 * Feeds pointer, key and enabled-state events into two tweens, hover and press, and paints the
 * button from the looks blended by their values. Enter, leave and move events pass through
 * pointerInside(), which forwards a change to setHovering() and to the pointing hand; presses
 * reach their tween through the base class's signals and its down state. The outset is padding
 * plus label bleed, and sizeHint(), labelRect() and hitRect() must all agree with it. A subclass
 * supplies the label and may narrow the hit shape through isInside().
 */
#include "ui/InteractiveButton.h"

#include "ui/Drawing.h"
#include "ui/CursorStack.h"
#include "ui/EnterKey.h"
#include "ui/FocusRing.h"
#include "ui/FocusVisible.h"
#include "ui/Outset.h"
#include "ui/PointingHand.h"
#include "ui/Tween.h"
#include "ui/MotionSettings.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orvelle::ui {

namespace {
bool animated(const QWidget* button) { return !MotionSettings::reducesMotion(button); }
}  // namespace

InteractiveButton::InteractiveButton(InteractiveStyle style, QWidget* parent)
    : QAbstractButton(parent),
      style_(style),
      hoverTween_(new Tween(this, InteractiveMotion::hover())),
      pressTween_(new Tween(this, InteractiveMotion::press())),
      hand_(std::make_unique<PointingHand>(this, nullptr, isEnabled())) {
    setAttribute(Qt::WA_Hover);
    // Without tracking, moves arrive only while a button is held, and a pointer crossing the edge
    // of a shape inside the widget would go unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    // Only the padding counts here: a virtual labelBleed() called from this constructor would not
    // reach the subclass, which is why one with a bleed calls updateOutset() itself.
    Outset::apply(this, style_.padding);
    connect(this, &QAbstractButton::pressed, this, [this] { pressTween_->setTarget(1, animated(this)); });
    connect(this, &QAbstractButton::released, this, [this] { pressTween_->setTarget(0, animated(this)); });
}

// Defined here because destroying hand_ needs the full PointingHand type, which the header only
// forward declares.
InteractiveButton::~InteractiveButton() = default;

void InteractiveButton::setInteractiveStyle(const InteractiveStyle& style) {
    style_ = style;
    updateOutset();
}

void InteractiveButton::updateOutset() {
    Outset::apply(this, style_.padding + labelBleed());
    updateGeometry();
    update();
}

InteractiveStyle::Phase InteractiveButton::phase() const {
    return InteractiveStyle::phase(isEnabled(), hovering_, isDown());
}

bool InteractiveButton::showsPointingHand() const { return hand_->isPushed(); }
qreal InteractiveButton::hoverProgress() const { return hoverTween_->value(); }
qreal InteractiveButton::pressProgress() const { return pressTween_->value(); }

QSize InteractiveButton::sizeHint() const { return labelSizeHint().grownBy(style_.padding + labelBleed()); }

QRectF InteractiveButton::labelRect() const {
    return QRectF(rect()).marginsRemoved((style_.padding + labelBleed()).toMarginsF());
}

QRect InteractiveButton::hitRect() const { return rect().marginsRemoved(labelBleed()); }

// Clicks use the same test as hover, so a subclass overriding isInside() changes both together.
bool InteractiveButton::hitButton(const QPoint& pos) const { return isInside(pos); }

void InteractiveButton::setPainted(bool painted) {
    if (painted_ == painted) return;
    painted_ = painted;
    update();
}

void InteractiveButton::paintEvent(QPaintEvent*) {
    if (!painted_) return;
    using Phase = InteractiveStyle::Phase;
    const auto rest = InteractiveStyle::look(style_.hover, Phase::rest);
    const auto hovered = InteractiveStyle::look(style_.hover, Phase::hovered);
    const auto pressed = InteractiveStyle::look(style_.hover, Phase::pressed);
    // Hover and press blend independently, each with its own curve; a disabled button shows rest.
    const bool enabled = isEnabled();
    auto look = InteractiveStyle::blend(rest, hovered, enabled ? hoverTween_->value() : 0);
    // Press is blended over the hover result, so a full press shows the pressed look whatever the
    // hover is. With `fill`, hover at 1 and press at 0.5 give opacity 0.86, then 0.82.
    look = InteractiveStyle::blend(look, pressed, enabled ? pressTween_->value() : 0);
    // The underline follows the state at once, without the hover animation.
    look.underline = phase() == Phase::hovered && style_.hover == InteractiveStyle::Hover::ghost;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.ground.alpha() > 0) painter.fillPath(Drawing::continuousRect(QRectF(hitRect()), style_.radius), look.ground);
    // paintLabelLooking() sets an opacity on the painter; restoring it keeps the focus ring at
    // full strength.
    painter.save();
    paintLabelLooking(painter, look);
    painter.restore();
    if (FocusVisible::shows(this)) FocusRing::paintInside(painter, QRectF(hitRect()), [this](const QRectF& r) { return outline(r); });
}

QPainterPath InteractiveButton::outline(const QRectF& rect) const { return Drawing::continuousRect(rect, style_.radius); }

void InteractiveButton::paintLabelLooking(QPainter& painter, const InteractiveStyle::Look& look) {
    const QRectF label = labelRect();
    const LabelLook labelLook{look.labelColor, look.underline};
    if (look.multiply == QColor(Qt::white)) {
        painter.setOpacity(look.opacity);
        paintLabel(painter, label, labelLook);
        return;
    }
    // Multiply the label alone (never the ground): draw it, with its bleed, into an image first.
    const QMargins bleed = labelBleed();
    const QRectF area = label.marginsAdded(bleed.toMarginsF());
    const qreal dpr = devicePixelRatioF();
    // The image holds device pixels: an area of 100 by 32 at a ratio of 1.5 needs 150 by 48.
    // Setting the ratio on it lets the label be drawn in logical coordinates.
    QImage image((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(painter.font());
        // Shifting the label by its left and top bleed leaves room for shadows; drawing the image
        // at the area's corner shifts it back.
        paintLabel(p, QRectF(QPointF(bleed.left(), bleed.top()), label.size()), labelLook);
    }
    Drawing::multiply(image, look.multiply);
    painter.setOpacity(look.opacity);
    painter.drawImage(area.topLeft(), image);
}

void InteractiveButton::pointerInside(bool inside) {
    // inside_ keeps tracking while the button is disabled, so after re-enabling under a resting
    // pointer, further moves inside stop here.
    if (inside == inside_) return;
    inside_ = inside;
    // Every hover change: hovering only while enabled; the hand follows the same change.
    setHovering(inside && isEnabled());
    hand_->hoverChanged(inside);
}

void InteractiveButton::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    hoverTween_->setTarget(hovering ? 1 : 0, animated(this));
    hoverChanged(hovering);
    update();
}

void InteractiveButton::enterEvent(QEnterEvent* event) {
    pointerInside(isInside(event->position().toPoint()));
    QAbstractButton::enterEvent(event);
}

void InteractiveButton::leaveEvent(QEvent* event) {
    pointerInside(false);
    QAbstractButton::leaveEvent(event);
}

void InteractiveButton::mouseMoveEvent(QMouseEvent* event) {
    pointerInside(isInside(event->position().toPoint()));
    // The base class updates isDown() from hitButton() during a move, so it must run before the
    // press tween reads it.
    QAbstractButton::mouseMoveEvent(event);
    // Dragging out of a pressed button lifts it without a `released` signal (and back in presses it again).
    pressTween_->setTarget(isDown() ? 1 : 0, animated(this));
}

void InteractiveButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnEnter(*this, event)) QAbstractButton::keyPressEvent(event);
}

void InteractiveButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Disabling drops the hover at once; enabling brings it back only with the next hover change.
        if (!isEnabled()) setHovering(false);
        hand_->setEnabled(isEnabled());
        update();
    }
    QAbstractButton::changeEvent(event);
}

void InteractiveButton::hideEvent(QHideEvent* event) {
    // Leaving the window: the hand comes down; a later show waits for a fresh enter.
    inside_ = false;
    setHovering(false);
    hand_->leftWindow();
    QAbstractButton::hideEvent(event);
}

}  // namespace orvelle::ui

/*
 * Paints a small button whose hover fades through a tween and whose glyph gives way to a spinner
 * while busy. Pointer events and setBusy change the two flags and then call follow(), which turns
 * them into the tween's target; paintLabel reads the tween's current value.
 */
#include "ui/RefreshButton.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Spinner.h"
#include "ui/Tween.h"

#include <QCoreApplication>
#include <QPainter>

namespace orvelle::ui {

RefreshButton::RefreshButton(bool isBusy, std::function<void()> action, QWidget* parent)
    : InteractiveButton({InteractiveStyle::Hover::own, 8, {}}, parent),
      highlight_(new Tween(this, InteractiveMotion::hover())),
      spinner_(new Spinner(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setBusy(isBusy);
    follow();
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // The action runs on its own, after the click has returned; the button neither keeps nor
        // cancels it, so it also outlives a button that goes away meanwhile.
        if (action) QMetaObject::invokeMethod(QCoreApplication::instance(), action, Qt::QueuedConnection);
    });
}

// Sets the flag before follow() reads it. The pointer flag is left alone, so when busy ends with
// the pointer still recorded as over the button, the highlight comes back without a new enter
// event.
void RefreshButton::setBusy(bool busy) {
    busy_ = busy;
    setEnabled(!busy);
    spinner_->setSpinning(busy);
    setAccessibleName(busy ? QCoreApplication::translate("RefreshButton", "Refreshing")
                           : QCoreApplication::translate("RefreshButton", "Refresh"));
    follow();
}

qreal RefreshButton::highlightProgress() const { return highlight_->value(); }

// The target is 1 only while the pointer is over and the button is not busy; starting work under
// the pointer therefore fades the highlight out.
void RefreshButton::follow() {
    // Always animated: this hover does not consult the reduce-motion setting.
    highlight_->setTarget(showsHighlight() ? 1 : 0, true);
    update();
}

void RefreshButton::enterEvent(QEnterEvent* event) {
    pointerOver_ = true;
    follow();
    InteractiveButton::enterEvent(event);
}

void RefreshButton::leaveEvent(QEvent* event) {
    pointerOver_ = false;
    follow();
    InteractiveButton::leaveEvent(event);
}

void RefreshButton::paintLabel(QPainter& p, const QRectF& rect, const LabelLook&) {
    // One progress value drives both fill and border, so they change in step.
    const qreal t = highlight_->value();
    p.fillPath(Drawing::continuousRect(rect, 8), Drawing::mix(Qt::white, InteractivePalette::surfaceHover, t));
    p.strokePath(Drawing::continuousRect(Drawing::strokeInset(rect, 1), 8), QPen(Drawing::mix(borderColor, borderHover, t), 1));
    if (busy_) {
        // Half the side is taken off the centre on both axes: in a 34 wide rect starting at 0, a
        // side of 16 would start at 17 - 8 = 9.
        const qreal side = Spinner::smallSide;
        spinner_->paint(p, QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), iconColor);
        // Returns here so that the arrow is not drawn over the spinner.
        return;
    }
    const qreal side = Glyphs::symbolSide(12);
    Glyphs::paint(p, QStringLiteral("arrow.clockwise"), QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  iconColor, QFont::DemiBold);
}

}  // namespace orvelle::ui

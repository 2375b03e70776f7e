/*
 * Draws a small fixed-size button that shows a clockwise arrow, or a spinner while a refresh runs.
 * Pointer events and busy changes update the state first and then call follow(), which retargets
 * the highlight tween and asks for a repaint. paintLabel() reads the tween's current value to
 * blend the ground and the border.
 */
#include "ui/MacRefreshButton.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/MacSpinner.h"
#include "ui/MacTween.h"

#include <QCoreApplication>
#include <QPainter>

namespace orvelle {

MacRefreshButton::MacRefreshButton(bool isBusy, std::function<void()> action, QWidget* parent)
    : MacInteractiveButton({MacInteractiveStyle::Hover::own, 8, {}}, parent),
      highlight_(new MacTween(this, MacInteractiveMotion::hover())),
      spinner_(new MacSpinner(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Goes through the setter so that the enabled state, the spinner and the accessible name agree
    // with busy_ from the start.
    setBusy(isBusy);
    follow();
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // The action runs on its own, after the click has returned; the button neither keeps nor
        // cancels it, so it also outlives a button that goes away meanwhile.
        if (action) QMetaObject::invokeMethod(QCoreApplication::instance(), action, Qt::QueuedConnection);
    });
}

void MacRefreshButton::setBusy(bool busy) {
    busy_ = busy;
    // A disabled button emits no clicks from the user, so a second refresh cannot be started from
    // here while one is running.
    setEnabled(!busy);
    spinner_->setSpinning(busy);
    setAccessibleName(busy ? QCoreApplication::translate("MacRefreshButton", "Refreshing")
                           : QCoreApplication::translate("MacRefreshButton", "Refresh"));
    follow();
}

qreal MacRefreshButton::highlightProgress() const { return highlight_->value(); }

void MacRefreshButton::follow() {
    // Always animated: this hover does not consult the reduce-motion setting.
    highlight_->setTarget(showsHighlight() ? 1 : 0, true);
    update();
}

void MacRefreshButton::enterEvent(QEnterEvent* event) {
    pointerOver_ = true;
    follow();
    MacInteractiveButton::enterEvent(event);
}

void MacRefreshButton::leaveEvent(QEvent* event) {
    pointerOver_ = false;
    follow();
    MacInteractiveButton::leaveEvent(event);
}

void MacRefreshButton::paintLabel(QPainter& p, const QRectF& rect, const LabelLook&) {
    const qreal t = highlight_->value();
    // The ground and the border share the same t, so they fade together.
    p.fillPath(Drawing::continuousRect(rect, 8), Drawing::mix(Qt::white, MacInteractivePalette::surfaceHover, t));
    p.strokePath(Drawing::continuousRect(Drawing::strokeInset(rect, 1), 8), QPen(Drawing::mix(borderColor, borderHover, t), 1));
    if (busy_) {
        // The spinner takes the arrow's place, centred by stepping back half a side from the
        // middle: with a side of 12 and a centre of (16, 16) the square starts at (10, 10). The
        // early return keeps the arrow from being drawn over it.
        const qreal side = MacSpinner::smallSide;
        spinner_->paint(p, QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), iconColor);
        return;
    }
    const qreal side = Glyphs::symbolSide(12);
    Glyphs::paint(p, QStringLiteral("arrow.clockwise"), QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  iconColor, QFont::DemiBold);
}

}  // namespace orvelle

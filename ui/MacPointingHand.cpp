/*
 * Turns a view's enter, leave, hide and enabled changes into matched push and pop calls on a
 * cursor stack. They all pass through setPushed, which ignores repeats, so a push is followed by
 * one pop.
 */
#include "ui/MacPointingHand.h"

#include "ui/MacCursorStack.h"

#include <QEvent>
#include <QVariant>

#include <utility>

namespace orvelle {

MacPointingHand::MacPointingHand(QObject* view, Enabled enabled)
    : QObject(view),
      view_(view),
      stack_(nullptr),
      enabled_(enabled == Enabled::always || view->property("enabled").toBool()),
      followEnabled_(enabled == Enabled::followView) {
    view->installEventFilter(this);
}

// No event filter is installed here: the caller reports hover and enabled changes itself.
MacPointingHand::MacPointingHand(QObject* view, MacCursorStack* stack, bool isEnabled)
    : view_(view), stack_(stack), enabled_(isEnabled) {}

MacPointingHand::~MacPointingHand() {
    // A view that goes away while the hand is up takes its push with it.
    leftWindow();
}

void MacPointingHand::hoverChanged(bool inside) { setPushed(inside && enabled_); }

void MacPointingHand::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Enabling pushes nothing, even under the pointer; the next hoverChanged(true) does.
    if (!enabled) setPushed(false);
}

void MacPointingHand::leftWindow() { setPushed(false); }

void MacPointingHand::setPushed(bool pushed) {
    if (pushed == pushed_) return;
    pushed_ = pushed;
    if (pushed) {
        // The stack is looked up at push time and remembered, so the pop reaches the same one.
        pushedOn_ = stack_ ? stack_ : &MacCursorStack::of(view_);
        pushedOn_->pushPointingHand(view_);
    } else {
        std::exchange(pushedOn_, nullptr)->pop(view_);
    }
    emit pushedChanged(pushed);
}

bool MacPointingHand::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        switch (event->type()) {
        case QEvent::Enter: hoverChanged(true); break;
        case QEvent::Leave: hoverChanged(false); break;
        case QEvent::Hide: leftWindow(); break;
        case QEvent::EnabledChange:
            if (followEnabled_) setEnabled(watched->property("enabled").toBool());
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace orvelle

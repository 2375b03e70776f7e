/*
 * Turns a view's enter, leave, hide and enable events, or direct calls, into paired pushes and
 * pops on a cursor stack. Pushes and pops alike go through setPushed, which drops repeated
 * requests and remembers the stack that took the push.
 */
#include "ui/PointingHand.h"

#include "ui/CursorStack.h"

#include <QEvent>
#include <QVariant>

#include <utility>

namespace orvelle::ui {

PointingHand::PointingHand(QObject* view, Enabled enabled)
    : QObject(view),
      view_(view),
      stack_(nullptr),
      enabled_(enabled == Enabled::always || view->property("enabled").toBool()),
      followEnabled_(enabled == Enabled::followView) {
    view->installEventFilter(this);
}

PointingHand::PointingHand(QObject* view, CursorStack* stack, bool isEnabled)
    : view_(view), stack_(stack), enabled_(isEnabled) {}

PointingHand::~PointingHand() {
    // A view that goes away while the hand is up takes its push with it.
    leftWindow();
}

void PointingHand::hoverChanged(bool inside) { setPushed(inside && enabled_); }

// Enabling only records the flag: whether the pointer is inside is not stored, so the hand returns
// with the next hoverChanged(true).
void PointingHand::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) setPushed(false);
}

void PointingHand::leftWindow() { setPushed(false); }

void PointingHand::setPushed(bool pushed) {
    if (pushed == pushed_) return;
    pushed_ = pushed;
    if (pushed) {
        // Looked up now and kept, since another stack may be installed above the view before the
        // pop.
        pushedOn_ = stack_ ? stack_ : &CursorStack::of(view_);
        pushedOn_->pushPointingHand(view_);
    } else {
        std::exchange(pushedOn_, nullptr)->pop(view_);
    }
    emit pushedChanged(pushed);
}

bool PointingHand::eventFilter(QObject* watched, QEvent* event) {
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
    // The base filter returns false, so the view still handles its own events.
    return QObject::eventFilter(watched, event);
}

}  // namespace orvelle::ui

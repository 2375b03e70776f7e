/*
 * An event filter on the view turns enter, leave and hide events into calls of set(), which drops
 * repeats and passes real changes on, first to the binding and then to the signal.
 */
#include "ui/HoverWatch.h"

#include "ui/MotionSettings.h"

#include <QEvent>
#include <QWidget>

namespace orvelle::ui {

HoverWatch::HoverWatch(QWidget* view, std::function<void(bool)> binding)
    : QObject(view), view_(view), binding_(std::move(binding)) {
    view->installEventFilter(this);
}

bool HoverWatch::animated() const { return !MotionSettings::reducesMotion(view_); }

void HoverWatch::set(bool hovering) {
    if (hovering == hovering_) return;
    // Stored before the callbacks run, because they may read isHovering() back, as
    // HoverGround::follow() does.
    hovering_ = hovering;
    if (binding_) binding_(hovering);
    emit hoveringChanged(hovering);
}

bool HoverWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        // A hidden view has no pointer over it, whatever leave event it may have missed.
        if (event->type() == QEvent::Enter) set(true);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) set(false);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace orvelle::ui

#include "ui/KeyboardPlace.h"

#include "ui/TabStops.h"

#include <algorithm>

namespace orvelle::ui {

KeyboardPlace::KeyboardPlace(QWidget* within) : within_(within) {
    if (!within) return;
    QWidget* focus = within->window()->focusWidget();
    if (!focus || !focus->isVisible() || !(focus == within || within->isAncestorOf(focus))) return;
    // The view itself (a page waiting for its controls) or something in it that is no control: the first
    // control takes the keyboard once there is one.
    index_ = std::max<qsizetype>(0, tabStops(within).indexOf(focus));
    held_ = focus;
    identity_ = ControlIdentity::of(focus);
}

QWidget* KeyboardPlace::target(QWidget* fallback) const {
    if (!within_ || index_ < 0) return nullptr;
    const QList<QWidget*> stops = tabStops(within_);
    // Still there: it kept the keyboard, or the view moved it on itself meanwhile.
    if (held_ && stops.contains(held_.data())) return nullptr;
    QWidget* to = nullptr;
    const auto same = std::ranges::find_if(stops, [&](QWidget* w) { return identity_.matches(w); });
    if (same != stops.end()) to = *same;
    else if (!stops.isEmpty()) to = stops[std::min(index_, stops.size() - 1)];
    else if (fallback) to = firstControl(fallback);
    // A screen with no control left keeps the keyboard itself: Tab goes on from there, not from nowhere.
    if (!to && fallback && fallback->isVisible()) to = fallback;
    return to;
}

void KeyboardPlace::restore(QWidget* fallback) const {
    QWidget* to = target(fallback);
    if (to && to->window()->focusWidget() != to) to->setFocus(Qt::OtherFocusReason);
}

}  // namespace orvelle::ui

/*
 * Runs one gesture as a state machine whose current step is the phase variant. The owner writes
 * the key state and calls advance, and calls expire when the second-press window runs out; each
 * returns at most one action. Starting or ending a lock needs an exact match, while a running hold
 * only needs its own keys still down.
 */
#include "input/shortcut/ShortcutHold.h"

#include <algorithm>

namespace orvelle::input {

bool ShortcutHold::allDown() const {
    const auto keys = DictationShortcuts::keySet(shortcut);
    // std::includes needs both ranges sorted alike, which ordered sets give.
    return std::includes(modifiersDown.begin(), modifiersDown.end(), keys.begin(), keys.end());
}

bool ShortcutHold::exact() const { return !shiftDown && modifiersDown == DictationShortcuts::keySet(shortcut); }

bool ShortcutHold::isActiveEpisode() const {
    return std::holds_alternative<Held>(phase) || std::holds_alternative<AwaitingSecondPress>(phase) ||
           std::holds_alternative<Locked>(phase);
}

ShortcutHold::Action ShortcutHold::advance(double now) {
    if (std::holds_alternative<Idle>(phase)) {
        if (!exact()) return Action::none;
        phase = Held{now};
        return Action::press;
    }
    if (const auto* held = std::get_if<Held>(&phase)) {
        if (allDown()) return Action::none;
        const double dt = now - held->since;
        if (dt <= tapLimit) {
            // Down at 10.0 and up at 10.2 gives dt 0.2, a tap, so the window stays open until
            // 10.6.
            phase = AwaitingSecondPress{now + secondPressWindow, dt};
            return Action::none;
        }
        phase = Idle{};
        releasedHeldFor = dt;
        return Action::release;
    }
    if (const auto* waiting = std::get_if<AwaitingSecondPress>(&phase)) {
        if (now >= waiting->until) {
            // Read before phase is assigned, since the assignment destroys the value waiting
            // points to.
            releasedHeldFor = waiting->held;
            phase = allDown() ? Phase{AwaitingKeysUp{}} : Phase{Idle{}};
            return Action::release;
        }
        if (exact()) {
            phase = Locked{false};
            return Action::doublePress;
        }
        return Action::none;
    }
    if (const auto* locked = std::get_if<Locked>(&phase)) {
        // The second press is still down here; only its key-up arms the lock, so the same press
        // can't end it.
        if (!locked->armed) {
            if (!allDown()) phase = Locked{true};
            return Action::none;
        }
        if (!exact()) return Action::none;
        phase = AwaitingKeysUp{};
        // A hands-free release carries no length, which sets it apart from a tap.
        releasedHeldFor.reset();
        return Action::release;
    }
    // Awaiting keys up.
    if (!allDown()) phase = Idle{};
    return Action::none;
}

ShortcutHold::Action ShortcutHold::expire(double now) {
    const auto* waiting = std::get_if<AwaitingSecondPress>(&phase);
    if (!waiting || now < waiting->until) return Action::none;
    releasedHeldFor = waiting->held;
    phase = Idle{};
    return Action::release;
}

bool ShortcutHold::reset() {
    const bool active = isActiveEpisode();
    phase = Idle{};
    modifiersDown.clear();
    shiftDown = false;
    releasedHeldFor.reset();
    return active;
}

void ShortcutHold::abandon() {
    if (!isActiveEpisode()) return;
    phase = allDown() ? Phase{AwaitingKeysUp{}} : Phase{Idle{}};
}

}  // namespace orvelle::input

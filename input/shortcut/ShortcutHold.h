#pragma once

#include "input/shortcut/DictationShortcut.h"

#include <optional>
#include <variant>

namespace orvelle::input {

// Turns modifier changes into push-to-talk gestures: hold to talk, tap and press again for hands-free,
// and a lone tap (a release carrying its short length). A plain value: no clock and no timer; times are
// seconds of a monotonic clock passed in by the owner.
struct ShortcutHold {
    struct Held {
        double since;
        friend bool operator==(const Held&, const Held&) = default;
    };
    struct AwaitingSecondPress {
        double until;
        double held;
        friend bool operator==(const AwaitingSecondPress&, const AwaitingSecondPress&) = default;
    };
    struct Locked {
        bool armed;
        friend bool operator==(const Locked&, const Locked&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct AwaitingKeysUp {
        friend bool operator==(const AwaitingKeysUp&, const AwaitingKeysUp&) = default;
    };
    using Phase = std::variant<Held, AwaitingSecondPress, Locked, Idle, AwaitingKeysUp>;

    enum class Action { none, press, release, doublePress };

    static constexpr double tapLimit = 0.3;
    static constexpr double secondPressWindow = 0.4;

    explicit ShortcutHold(DictationShortcut s) : shortcut(s) {}

    DictationShortcut shortcut;
    Phase phase = Idle{};
    std::optional<double> releasedHeldFor;
    ShortcutKeySet modifiersDown;
    bool shiftDown = false;

    // After the caller wrote modifiersDown and shiftDown.
    Action advance(double now);
    // The second-press timer fired.
    Action expire(double now);
    // Back to idle with nothing down; true when an episode (held, awaiting, locked) was active.
    bool reset();
    // Ends an episode without an action; the keys must go up before anything starts again.
    void abandon();

    bool isActiveEpisode() const;
    friend bool operator==(const ShortcutHold&, const ShortcutHold&) = default;

private:
    bool allDown() const;
    bool exact() const;
};

}  // namespace orvelle::input

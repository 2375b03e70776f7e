#pragma once

#include <optional>
#include <set>

namespace orvelle::input {

class X11Connection;
class X11RawInput;

// Keeps the modifiers the user holds out of synthetic keys. XTest events carry the server's modifier
// state, so a key typed while the user holds Ctrl (the push-to-talk key, say) arrives as Ctrl+key: a
// shortcut in the target instead of a character. Before each key the held modifier keys are released
// through XTest; once typing is over, those the user still holds on a keyboard are pressed again.
class X11HeldModifiers {
public:
    X11HeldModifiers(X11Connection& x, X11RawInput& raw);
    ~X11HeldModifiers();
    X11HeldModifiers(const X11HeldModifiers&) = delete;
    X11HeldModifiers& operator=(const X11HeldModifiers&) = delete;

    // Releases every modifier key the server holds down, so that the next key goes out bare. False when
    // one is still down afterwards: a key sent now would combine with it.
    bool clear();
    // Presses again the keys clear() released that the user still holds on a keyboard.
    void restore();

private:
    const std::set<int>& modifierKeys();
    std::set<int> keysDown(const std::set<int>& among) const;
    std::set<int> heldOnKeyboards(const std::set<int>& among) const;
    void post(int keycode, bool press);
    void userReleased(int keycode);

    X11Connection& x_;
    X11RawInput& raw_;
    int releaseWatch_ = 0;
    int mappingWatch_ = 0;
    std::optional<std::set<int>> modifierKeys_;  // read again after the modifier map changes
    std::set<int> released_;                     // taken out of the server's state for typing
    // Pressed again for the user on the XTest keyboard: the server keeps such a key down on that device
    // until a release comes from it too, so one is sent when the user lets go.
    std::set<int> heldForUser_;
};

}  // namespace orvelle::input

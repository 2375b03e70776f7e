#pragma once

#include "input/shortcut/MacShortcutKey.h"

#include <QObject>

#include <functional>
#include <map>
#include <set>

namespace orvelle {

class X11Connection;

// What one raw key or button event says, and no more: which key (by role), whether it went down, and
// whether it came from our own synthetic keystrokes. Key codes of other applications go no further.
struct RawInputEvent {
    enum class Kind { keyDown, keyUp, buttonDown };
    enum class Key { other, returnKey, keypadEnter, escape, modifier };
    Kind kind = Kind::keyDown;
    Key key = Key::other;
    bool ours = false;
};

// Listen-only watch of the whole keyboard and pointer through XInput2 raw events on the root window: it
// never grabs or alters an event. Tracks the four shortcut keys and shift (fn is Right Control).
class X11RawInput : public QObject {
    Q_OBJECT
public:
    explicit X11RawInput(X11Connection& x, QObject* parent = nullptr);
    ~X11RawInput() override;

    // XInput 2 is there and the root window's raw events were selected.
    bool isWatching() const { return watching_; }

    MacShortcutKeySet modifiersDown() const;
    bool shiftDown() const;

    // Called for every change of a shortcut key or shift (flags changed).
    int onModifiers(std::function<void(const MacShortcutKeySet&, bool shift)> fn);
    // Called for key-down, key-up and button-down events.
    int onEvent(std::function<void(const RawInputEvent&)> fn);
    void remove(int id);

    // Our synthetic-key poster announces each key event it sends, so that its echo is not taken for the
    // user's: events from the XTest device that match an announced one are "ours".
    static void announceSynthetic(int keycode, bool press);

private:
    enum class Role { none, fn, control, option, command, shift };
    Role roleOf(int keycode) const;
    void handle(void* cookieData, int evtype);

    X11Connection& x_;
    int subscription_ = 0;
    int opcode_ = -1;
    bool watching_ = false;
    std::set<int> xtestDevices_;
    std::map<int, Role> down_;  // keycode -> role of the modifier keys that are down
    int nextId_ = 1;
    std::map<int, std::function<void(const MacShortcutKeySet&, bool)>> modifierListeners_;
    std::map<int, std::function<void(const RawInputEvent&)>> eventListeners_;
};

}  // namespace orvelle

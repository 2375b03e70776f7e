#pragma once

#include "input/shortcut/ShortcutModifierKey.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <map>
#include <set>

namespace orvelle::input {

class X11Connection;

// What one raw key, button or pointer event says, and no more: which key (by role), whether it went
// down, which modifiers were held, whether it came from our own synthetic keystrokes, and where the pointer
// was. Key codes and characters of other applications go no further: a letter is only ever `other`, except
// the two Control chords the desktop's rules need (select all, copy).
struct RawInputEvent {
    enum class Kind { keyDown, keyUp, buttonDown, buttonUp, pointerMoved };
    enum class Key { other, returnKey, keypadEnter, escape, modifier, arrow, selectAll, copyChord };
    enum class Button { none, left, right, other };
    Kind kind = Kind::keyDown;
    Key key = Key::other;
    bool ours = false;
    Button button = Button::none;
    QPoint position;             // root-window pixels, for buttons and pointer moves
    bool shift = false;          // modifiers held at a key event
    bool control = false;        // either Control key (Control stands in for the command key)
    bool otherModifier = false;  // Alt or Super
    friend bool operator==(const RawInputEvent&, const RawInputEvent&) = default;
};

// Listen-only watch of the whole keyboard and pointer through XInput2 raw events on the root window: it
// never grabs or alters an event. Tracks the four shortcut keys and shift (fn is Right Control) as the user
// holds them: our own synthetic presses and releases of those keys change nothing.
class X11RawInput : public QObject {
    Q_OBJECT
public:
    explicit X11RawInput(X11Connection& x, QObject* parent = nullptr);
    ~X11RawInput() override;

    // XInput 2 is there and the root window's raw events were selected.
    bool isWatching() const { return watching_; }

    ShortcutKeySet modifiersDown() const;
    bool shiftDown() const;

    // Called for every change of a shortcut key or shift (flags changed).
    int onModifiers(std::function<void(const ShortcutKeySet&, bool shift)> fn);
    // Called for key and button events, and at most once per pass of the event loop while the pointer moves.
    int onEvent(std::function<void(const RawInputEvent&)> fn);
    // Called with the key code of every key the user (not our synthetic keys) lets go; for the synthetic
    // keyboard, which holds keys for the user until then.
    int onUserKeyRelease(std::function<void(int keycode)> fn);
    void remove(int id);

    // Our synthetic-key poster announces each key event it sends, so that its echo is not taken for the
    // user's: events from the XTest device that match an announced one are "ours".
    static void announceSynthetic(int keycode, bool press);

private:
    enum class Role { none, fn, control, option, command, shift };
    Role roleOf(int keycode) const;
    void handle(void* cookieData, int evtype);
    void deliver(const RawInputEvent& event);
    void pointerMoved();
    QPoint pointer() const;

    X11Connection& x_;
    int subscription_ = 0;
    int opcode_ = -1;
    bool watching_ = false;
    std::set<int> xtestDevices_;
    std::map<int, Role> down_;  // keycode -> role of the modifier keys the user holds down
    bool motionPending_ = false;
    int nextId_ = 1;
    std::map<int, std::function<void(const ShortcutKeySet&, bool)>> modifierListeners_;
    std::map<int, std::function<void(const RawInputEvent&)>> eventListeners_;
    std::map<int, std::function<void(int)>> releaseListeners_;
};

}  // namespace orvelle::input

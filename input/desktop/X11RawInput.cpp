/*
 * Turns XInput 2 raw events into key, button and pointer reports for registered listeners. The
 * constructor selects the events on the root window and subscribes to the connection, which then
 * feeds handle(). A key event is matched against the queue of announced synthetic keys,
 * classified, and passed to the release, modifier and event listeners in that order. The map of
 * held modifiers feeds both the flags on an event and the modifier reports, and synthetic keys
 * leave it alone. Motion goes through a queued call, so that many raw moves end in one report.
 */
#include "input/desktop/X11RawInput.h"

#include "input/desktop/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstring>
#include <deque>

namespace orvelle::input {

namespace {
// Announced synthetic key events not yet seen coming back, in order: (keycode, press).
std::deque<std::pair<int, bool>>& announced() {
    // Shared by the whole process, because announceSynthetic is static and has no object to keep
    // it in.
    static std::deque<std::pair<int, bool>> pending;
    return pending;
}

// Echoes come back in sending order, so a match also drops the older entries before it, whose
// echoes did not arrive. With (38, down), (38, up), (40, down) pending, an echo of (40, down)
// empties the queue; without a match the queue is left alone.
bool takeAnnounced(int keycode, bool press) {
    auto& pending = announced();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->first == keycode && it->second == press) {
            pending.erase(pending.begin(), it + 1);
            return true;
        }
    }
    return false;
}
}  // namespace

void X11RawInput::announceSynthetic(int keycode, bool press) {
    auto& pending = announced();
    pending.emplace_back(keycode, press);
    // Never grows without bound if echoes are lost.
    while (pending.size() > 4096) pending.pop_front();
}

X11RawInput::X11RawInput(X11Connection& x, QObject* parent) : QObject(parent), x_(x) {
    Display* d = x_.display();
    if (!d) return;
    int event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode_, &event, &error)) return;
    // From 2.1 on, raw events come while another client holds a grab: the implicit grab of a press in
    // another window would otherwise hide its release (the end of every drag and double click).
    int major = 2, minor = 2;
    if (XIQueryVersion(d, &major, &minor) != Success) return;

    int count = 0;
    if (XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i)
            if (std::strstr(devices[i].name, "XTEST")) xtestDevices_.insert(devices[i].deviceid);
        XIFreeDeviceInfo(devices);
    }

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawMotion);
    // Master devices alone give one event per key; XIAllDevices would add the slave device's copy.
    // The event's sourceid still names the device behind it.
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    if (XISelectEvents(d, DefaultRootWindow(d), &mask, 1) != Success) return;
    XFlush(d);
    // Set after everything that can fail, so an early return leaves isWatching() false.
    watching_ = true;
    subscription_ = x_.subscribe([this](XEvent& e) {
        if (e.xcookie.type == GenericEvent && e.xcookie.extension == opcode_ && e.xcookie.data)
            handle(e.xcookie.data, e.xcookie.evtype);
    });
}

X11RawInput::~X11RawInput() {
    if (subscription_) x_.unsubscribe(subscription_);
}

// Reads the first group and level, so a key keeps its role whatever modifiers or layout group are
// active.
X11RawInput::Role X11RawInput::roleOf(int keycode) const {
    switch (XkbKeycodeToKeysym(x_.display(), KeyCode(keycode), 0, 0)) {
    case XK_Control_R: return Role::fn;
    case XK_Control_L: return Role::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return Role::option;
    case XK_Super_L:
    case XK_Super_R: return Role::command;
    case XK_Shift_L:
    case XK_Shift_R: return Role::shift;
    default: return Role::none;
    }
}

// Two keys of one role give one entry, so letting go of one Alt while the other is down keeps
// option. Shift is not in the set; shiftDown() tells it.
ShortcutKeySet X11RawInput::modifiersDown() const {
    ShortcutKeySet keys;
    for (const auto& [code, role] : down_) {
        switch (role) {
        case Role::fn: keys.insert(ShortcutModifierKey::fn); break;
        case Role::control: keys.insert(ShortcutModifierKey::control); break;
        case Role::option: keys.insert(ShortcutModifierKey::option); break;
        case Role::command: keys.insert(ShortcutModifierKey::command); break;
        default: break;
        }
    }
    return keys;
}

bool X11RawInput::shiftDown() const {
    for (const auto& [code, role] : down_)
        if (role == Role::shift) return true;
    return false;
}

// The three kinds of listener draw ids from one counter, so remove() can erase an id from all
// three maps without knowing its kind.
int X11RawInput::onModifiers(std::function<void(const ShortcutKeySet&, bool)> fn) {
    modifierListeners_.emplace(nextId_, std::move(fn));
    return nextId_++;
}

int X11RawInput::onEvent(std::function<void(const RawInputEvent&)> fn) {
    eventListeners_.emplace(nextId_, std::move(fn));
    return nextId_++;
}

int X11RawInput::onUserKeyRelease(std::function<void(int)> fn) {
    releaseListeners_.emplace(nextId_, std::move(fn));
    return nextId_++;
}

void X11RawInput::remove(int id) {
    modifierListeners_.erase(id);
    eventListeners_.erase(id);
    releaseListeners_.erase(id);
}

QPoint X11RawInput::pointer() const {
    Display* d = x_.display();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) return {};
    return {rootX, rootY};
}

void X11RawInput::pointerMoved() {
    // Cleared before the position is asked, so a move handled from here on queues another report.
    motionPending_ = false;
    // The listeners may have gone between the queueing and this call.
    if (eventListeners_.empty()) return;
    RawInputEvent event;
    event.kind = RawInputEvent::Kind::pointerMoved;
    event.position = pointer();
    deliver(event);
    // The position's round trip may have read further events into Xlib's queue, where no socket
    // notification will announce them.
    x_.pump();
}

void X11RawInput::handle(void* data, int evtype) {
    const auto* raw = static_cast<const XIRawEvent*>(data);
    RawInputEvent event;
    if (evtype == XI_RawMotion) {
        // A moving pointer sends hundreds of events a second: one report per pass of the event loop, with
        // the position asked then, is all a listener needs.
        if (motionPending_ || eventListeners_.empty()) return;
        motionPending_ = true;
        QMetaObject::invokeMethod(this, &X11RawInput::pointerMoved, Qt::QueuedConnection);
        return;
    }
    if (evtype == XI_RawButtonPress || evtype == XI_RawButtonRelease) {
        // Wheel steps (buttons 4 to 7) are not clicks.
        if (raw->detail >= 4 && raw->detail <= 7) return;
        event.kind = evtype == XI_RawButtonPress ? RawInputEvent::Kind::buttonDown : RawInputEvent::Kind::buttonUp;
        event.button = raw->detail == 1   ? RawInputEvent::Button::left
                       : raw->detail == 3 ? RawInputEvent::Button::right
                                          : RawInputEvent::Button::other;
        // Spares the server round trip in pointer() when nobody listens.
        if (eventListeners_.empty()) return;
        event.position = pointer();
    } else if (evtype == XI_RawKeyPress || evtype == XI_RawKeyRelease) {
        const bool press = evtype == XI_RawKeyPress;
        if (press && (raw->flags & XIKeyRepeat)) return;
        event.kind = press ? RawInputEvent::Kind::keyDown : RawInputEvent::Kind::keyUp;
        // The device is checked first, so a key from a real keyboard does not use up an
        // announcement, and an unannounced XTest key counts as the user's.
        event.ours = xtestDevices_.contains(raw->sourceid) && takeAnnounced(raw->detail, press);
        const Role role = roleOf(raw->detail);
        // The modifiers held with this key, before the key itself counts.
        for (const auto& [code, held] : down_) {
            // down_ still holds a modifier that is being released, so it is skipped: letting go of
            // Shift with Control down reports control alone.
            if (code == raw->detail) continue;
            event.shift |= held == Role::shift;
            event.control |= held == Role::fn || held == Role::control;
            event.otherModifier |= held == Role::option || held == Role::command;
        }
        const bool onlyControl = event.control && !event.shift && !event.otherModifier;
        // The unshifted keysym is compared, so the letter cases see XK_a even with Shift held;
        // onlyControl is what turns Control+Shift+A into `other`.
        switch (XkbKeycodeToKeysym(x_.display(), KeyCode(raw->detail), 0, 0)) {
        case XK_Return: event.key = RawInputEvent::Key::returnKey; break;
        case XK_KP_Enter: event.key = RawInputEvent::Key::keypadEnter; break;
        case XK_Escape: event.key = RawInputEvent::Key::escape; break;
        case XK_Left:
        case XK_Right:
        case XK_Up:
        case XK_Down: event.key = RawInputEvent::Key::arrow; break;
        case XK_a: event.key = onlyControl ? RawInputEvent::Key::selectAll : RawInputEvent::Key::other; break;
        case XK_c: event.key = onlyControl ? RawInputEvent::Key::copyChord : RawInputEvent::Key::other; break;
        default: event.key = role == Role::none ? RawInputEvent::Key::other : RawInputEvent::Key::modifier;
        }
        if (!press && !event.ours) {
            // Listeners run from a copy, and the lookup in the live map skips those removed
            // meanwhile, so a callback may call remove().
            const auto listeners = releaseListeners_;
            for (const auto& [id, fn] : listeners)
                if (releaseListeners_.contains(id)) fn(raw->detail);
        }
        // Typing lets go of the keys the user holds and may press them again: that is not the user.
        if (role != Role::none && !event.ours) {
            if (press) down_[raw->detail] = role;
            else down_.erase(raw->detail);
            // Computed after down_ changed, so listeners hear the new state: pressing Left Control
            // reports control here, while the event's own flag stays false.
            const auto keys = modifiersDown();
            const bool shift = shiftDown();
            const auto listeners = modifierListeners_;
            for (const auto& [id, fn] : listeners)
                if (modifierListeners_.contains(id)) fn(keys, shift);
        }
    } else {
        return;
    }
    deliver(event);
}

void X11RawInput::deliver(const RawInputEvent& event) {
    const auto listeners = eventListeners_;
    for (const auto& [id, fn] : listeners)
        if (eventListeners_.contains(id)) fn(event);
}

}  // namespace orvelle::input

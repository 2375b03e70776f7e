#include "input/desktop/X11RawInput.h"

#include "input/desktop/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstring>
#include <deque>

namespace orvelle {

namespace {
// Announced synthetic key events not yet seen coming back, in order: (keycode, press).
std::deque<std::pair<int, bool>>& announced() {
    static std::deque<std::pair<int, bool>> pending;
    return pending;
}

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
    int major = 2, minor = 0;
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
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    if (XISelectEvents(d, DefaultRootWindow(d), &mask, 1) != Success) return;
    XFlush(d);
    watching_ = true;
    subscription_ = x_.subscribe([this](XEvent& e) {
        if (e.xcookie.type == GenericEvent && e.xcookie.extension == opcode_ && e.xcookie.data)
            handle(e.xcookie.data, e.xcookie.evtype);
    });
}

X11RawInput::~X11RawInput() {
    if (subscription_) x_.unsubscribe(subscription_);
}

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

MacShortcutKeySet X11RawInput::modifiersDown() const {
    MacShortcutKeySet keys;
    for (const auto& [code, role] : down_) {
        switch (role) {
        case Role::fn: keys.insert(MacShortcutKey::fn); break;
        case Role::control: keys.insert(MacShortcutKey::control); break;
        case Role::option: keys.insert(MacShortcutKey::option); break;
        case Role::command: keys.insert(MacShortcutKey::command); break;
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

int X11RawInput::onModifiers(std::function<void(const MacShortcutKeySet&, bool)> fn) {
    modifierListeners_.emplace(nextId_, std::move(fn));
    return nextId_++;
}

int X11RawInput::onEvent(std::function<void(const RawInputEvent&)> fn) {
    eventListeners_.emplace(nextId_, std::move(fn));
    return nextId_++;
}

void X11RawInput::remove(int id) {
    modifierListeners_.erase(id);
    eventListeners_.erase(id);
}

void X11RawInput::handle(void* data, int evtype) {
    const auto* raw = static_cast<const XIRawEvent*>(data);
    RawInputEvent event;
    if (evtype == XI_RawButtonPress) {
        event.kind = RawInputEvent::Kind::buttonDown;
        // Wheel steps (buttons 4 to 7) are not clicks.
        if (raw->detail >= 4 && raw->detail <= 7) return;
    } else if (evtype == XI_RawKeyPress || evtype == XI_RawKeyRelease) {
        const bool press = evtype == XI_RawKeyPress;
        if (press && (raw->flags & XIKeyRepeat)) return;
        event.kind = press ? RawInputEvent::Kind::keyDown : RawInputEvent::Kind::keyUp;
        event.ours = xtestDevices_.contains(raw->sourceid) && takeAnnounced(raw->detail, press);
        const Role role = roleOf(raw->detail);
        switch (XkbKeycodeToKeysym(x_.display(), KeyCode(raw->detail), 0, 0)) {
        case XK_Return: event.key = RawInputEvent::Key::returnKey; break;
        case XK_KP_Enter: event.key = RawInputEvent::Key::keypadEnter; break;
        case XK_Escape: event.key = RawInputEvent::Key::escape; break;
        default: event.key = role == Role::none ? RawInputEvent::Key::other : RawInputEvent::Key::modifier;
        }
        if (role != Role::none) {
            if (press) down_[raw->detail] = role;
            else down_.erase(raw->detail);
            const auto keys = modifiersDown();
            const bool shift = shiftDown();
            const auto listeners = modifierListeners_;
            for (const auto& [id, fn] : listeners)
                if (modifierListeners_.contains(id)) fn(keys, shift);
        }
    } else {
        return;
    }
    const auto listeners = eventListeners_;
    for (const auto& [id, fn] : listeners)
        if (eventListeners_.contains(id)) fn(event);
}

}  // namespace orvelle

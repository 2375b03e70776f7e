#include "input/desktop/X11HeldModifiers.h"

#include "input/InputLog.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11RawInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace orvelle::input {

namespace {
bool isDown(const char* keys, int keycode) { return keys[keycode / 8] & (1 << (keycode % 8)); }
}  // namespace

X11HeldModifiers::X11HeldModifiers(X11Connection& x, X11RawInput& raw) : x_(x), raw_(raw) {
    if (!x_.isOpen()) return;
    releaseWatch_ = raw_.onUserKeyRelease([this](int keycode) { userReleased(keycode); });
    mappingWatch_ = x_.subscribe([this](XEvent& e) {
        if (e.type == MappingNotify && e.xmapping.request == MappingModifier) modifierKeys_.reset();
    });
}

X11HeldModifiers::~X11HeldModifiers() {
    if (releaseWatch_) raw_.remove(releaseWatch_);
    if (mappingWatch_) x_.unsubscribe(mappingWatch_);
    // Nothing of ours may stay down once we are gone.
    for (int keycode : heldForUser_) post(keycode, false);
    if (!heldForUser_.empty()) XFlush(x_.display());
}

const std::set<int>& X11HeldModifiers::modifierKeys() {
    if (modifierKeys_) return *modifierKeys_;
    modifierKeys_.emplace();
    if (XModifierKeymap* map = XGetModifierMapping(x_.display())) {
        // Caps Lock locks on its press: letting it go changes nothing.
        for (int row = 0; row < 8; ++row) {
            if (row == LockMapIndex) continue;
            for (int i = 0; i < map->max_keypermod; ++i)
                if (const int keycode = map->modifiermap[row * map->max_keypermod + i]) modifierKeys_->insert(keycode);
        }
        XFreeModifiermap(map);
    }
    return *modifierKeys_;
}

std::set<int> X11HeldModifiers::keysDown(const std::set<int>& among) const {
    char keys[32] = {};
    XQueryKeymap(x_.display(), keys);
    std::set<int> down;
    for (int keycode : among)
        if (isDown(keys, keycode)) down.insert(keycode);
    return down;
}

bool X11HeldModifiers::clear() {
    if (!x_.isOpen()) return true;
    // Looked at again after each release: the user may press one more meanwhile, and a server that keeps
    // a key down while another keyboard holds it would still combine it.
    for (int round = 0; round < 3; ++round) {
        const std::set<int> down = keysDown(modifierKeys());
        if (down.empty()) return true;
        for (int keycode : down) {
            post(keycode, false);
            released_.insert(keycode);
            heldForUser_.erase(keycode);
        }
    }
    if (keysDown(modifierKeys()).empty()) return true;
    ORV_LOG_ERROR(insert) << "a modifier key stays down after its release — typing stops";
    return false;
}

// The master keyboard's state says nothing of who holds a key once we released it there; each physical
// keyboard (every slave keyboard but the XTest ones) still has its own.
std::set<int> X11HeldModifiers::heldOnKeyboards(const std::set<int>& among) const {
    Display* d = x_.display();
    std::set<int> held;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count);
    if (!devices) return held;
    X11IgnoringErrors guard(d);  // a keyboard unplugged meanwhile is no longer there to open
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& info = devices[i];
        if (info.use != XISlaveKeyboard || std::strstr(info.name, "XTEST")) continue;
        XDevice* device = XOpenDevice(d, XID(info.deviceid));
        if (!device) continue;
        if (XDeviceState* state = XQueryDeviceState(d, device)) {
            auto* c = state->data;
            for (int k = 0; k < state->num_classes; ++k) {
                if (c->c_class == KeyClass) {
                    const auto* keys = reinterpret_cast<const XKeyState*>(c);
                    for (int keycode : among)
                        if (keycode < keys->num_keys && isDown(keys->keys, keycode)) held.insert(keycode);
                }
                c = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(c) + c->length);
            }
            XFreeDeviceState(state);
        }
        XCloseDevice(d, device);
    }
    XIFreeDeviceInfo(devices);
    return held;
}

void X11HeldModifiers::restore() {
    if (released_.empty()) return;
    const std::set<int> held = heldOnKeyboards(released_);
    released_.clear();
    for (int keycode : held) {
        post(keycode, true);
        heldForUser_.insert(keycode);
    }
    XFlush(x_.display());
}

void X11HeldModifiers::userReleased(int keycode) {
    if (!heldForUser_.erase(keycode)) return;
    post(keycode, false);
    XFlush(x_.display());
}

void X11HeldModifiers::post(int keycode, bool press) {
    X11RawInput::announceSynthetic(keycode, press);
    XTestFakeKeyEvent(x_.display(), unsigned(keycode), press ? True : False, CurrentTime);
}

}  // namespace orvelle::input

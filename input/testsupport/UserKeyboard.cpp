/*
 * Injects key and pointer events into the X server over a private display connection. Key calls
 * end in post(), which records what is held and picks either one opened keyboard device or the
 * XTest keyboard; pointer calls go straight to XTest. Requests are flushed but not awaited, so a
 * test that depends on their effect calls sync() afterwards. The destructor releases keys still
 * recorded as held before it closes the connection.
 */
#include "input/testsupport/UserKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace orvelle::testing {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
}  // namespace

UserKeyboard::UserKeyboard(Device device) : display_(XOpenDisplay(nullptr)), device_(device) {
    if (!display_ || device_ != Device::keyboard) return;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(dpy(display_), XIAllDevices, &count);
    // Takes the first slave keyboard whose name lacks "XTEST", so events do not come from the
    // server's own test keyboard. If none is found, keyboard_ stays null and isOpen() is false.
    for (int i = 0; devices && i < count && !keyboard_; ++i)
        if (devices[i].use == XISlaveKeyboard && !std::strstr(devices[i].name, "XTEST"))
            keyboard_ = XOpenDevice(dpy(display_), XID(devices[i].deviceid));
    if (devices) XIFreeDeviceInfo(devices);
}

UserKeyboard::~UserKeyboard() {
    // Iterates over a copy, because post() erases from down_ and would invalidate the iterator.
    for (unsigned keycode : std::set<unsigned>(down_)) post(keycode, false);
    // Waits until the server has processed the releases before the device and connection are
    // closed.
    if (display_) XSync(dpy(display_), False);
    if (keyboard_) XCloseDevice(dpy(display_), static_cast<XDevice*>(keyboard_));
    if (display_) XCloseDisplay(dpy(display_));
}

void UserKeyboard::key(const char* keysym, bool press) {
    post(XKeysymToKeycode(dpy(display_), XStringToKeysym(keysym)), press);
}

void UserKeyboard::post(unsigned keycode, bool press) {
    if (press) down_.insert(keycode);
    else down_.erase(keycode);
    if (keyboard_)
        XTestFakeDeviceKeyEvent(dpy(display_), static_cast<XDevice*>(keyboard_), keycode, press, nullptr, 0, CurrentTime);
    else
        XTestFakeKeyEvent(dpy(display_), keycode, press, CurrentTime);
    XFlush(dpy(display_));
}

void UserKeyboard::down(const char* keysym) { key(keysym, true); }
void UserKeyboard::up(const char* keysym) { key(keysym, false); }

void UserKeyboard::tap(const char* keysym) {
    down(keysym);
    up(keysym);
}

void UserKeyboard::chord(const std::vector<const char*>& held, const char* keysym) {
    for (const char* k : held) down(k);
    tap(keysym);
    for (auto it = held.rbegin(); it != held.rend(); ++it) up(*it);
}

void UserKeyboard::click() {
    XTestFakeButtonEvent(dpy(display_), 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy(display_), 1, False, CurrentTime);
    XFlush(dpy(display_));
}

void UserKeyboard::moveTo(int x, int y) {
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent(dpy(display_), -1, x, y, CurrentTime);
    XFlush(dpy(display_));
}

void UserKeyboard::press(int button) {
    XTestFakeButtonEvent(dpy(display_), unsigned(button), True, CurrentTime);
    XFlush(dpy(display_));
}

void UserKeyboard::release(int button) {
    XTestFakeButtonEvent(dpy(display_), unsigned(button), False, CurrentTime);
    XFlush(dpy(display_));
}

void UserKeyboard::sync() {
    XSync(dpy(display_), False);
}

}  // namespace orvelle::testing

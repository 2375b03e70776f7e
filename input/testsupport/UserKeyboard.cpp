#include "input/testsupport/UserKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orvelle::testing {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
}  // namespace

UserKeyboard::UserKeyboard() : display_(XOpenDisplay(nullptr)) {}
UserKeyboard::~UserKeyboard() {
    if (display_) XCloseDisplay(dpy(display_));
}

void UserKeyboard::down(const char* keysym) {
    XTestFakeKeyEvent(dpy(display_), XKeysymToKeycode(dpy(display_), XStringToKeysym(keysym)), True, CurrentTime);
    XFlush(dpy(display_));
}

void UserKeyboard::up(const char* keysym) {
    XTestFakeKeyEvent(dpy(display_), XKeysymToKeycode(dpy(display_), XStringToKeysym(keysym)), False, CurrentTime);
    XFlush(dpy(display_));
}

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

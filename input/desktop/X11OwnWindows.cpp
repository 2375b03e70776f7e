/*
 * Keeps the id of the watched window the pointer is in, or zero when it is in none. Crossing
 * events from the shared connection update it, and a removed or destroyed window clears it if it
 * was the one recorded. Adding a window selects those events and then asks the server once where
 * the pointer is.
 */
#include "input/desktop/X11OwnWindows.h"

#include "input/desktop/X11Connection.h"

#include <X11/Xlib.h>

namespace orvelle::input {

X11OwnWindows::X11OwnWindows(X11Connection& x) : x_(x) {
    if (!x_.isOpen()) return;
    subscription_ = x_.subscribe([this](XEvent& e) {
        switch (e.type) {
        case EnterNotify:
            if (windows_.contains(e.xcrossing.window)) inside_ = e.xcrossing.window;
            return;
        case LeaveNotify:
            // Into a child window of ours is still inside.
            if (e.xcrossing.window == inside_ && e.xcrossing.detail != NotifyInferior) inside_ = 0;
            return;
        case DestroyNotify:
            if (windows_.erase(e.xdestroywindow.window) && inside_ == e.xdestroywindow.window) inside_ = 0;
            return;
        default: return;
        }
    });
}

X11OwnWindows::~X11OwnWindows() {
    if (subscription_) x_.unsubscribe(subscription_);
}

void X11OwnWindows::add(unsigned long window) {
    if (!x_.isOpen() || !window || windows_.contains(window)) return;
    windows_.insert(window);
    X11IgnoringErrors guard(x_.display());
    XSelectInput(x_.display(), window, EnterWindowMask | LeaveWindowMask | StructureNotifyMask);
    // Asked after the events are selected, so a crossing that happens between the two steps still
    // arrives as an event.
    if (pointerIsIn(window)) inside_ = window;
}

void X11OwnWindows::remove(unsigned long window) {
    if (!windows_.erase(window)) return;
    if (inside_ == window) inside_ = 0;
    if (!x_.isOpen()) return;
    X11IgnoringErrors guard(x_.display());
    XSelectInput(x_.display(), window, NoEventMask);
}

bool X11OwnWindows::pointerIsIn(unsigned long window) const {
    Display* d = x_.display();
    // Down from the root through the windows holding the pointer (a window manager's frame first).
    Window at = DefaultRootWindow(d);
    // Each query returns the child holding the pointer, one level further down; zero means there
    // is none and ends the walk. Windows up to eight levels below the root are found.
    for (int depth = 0; depth < 8 && at; ++depth) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(d, at, &root, &child, &rootX, &rootY, &winX, &winY, &mask)) return false;
        if (child == window) return true;
        at = child;
    }
    return false;
}

}  // namespace orvelle::input

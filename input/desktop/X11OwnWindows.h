#pragma once

#include <set>

namespace orvelle::input {

class X11Connection;

// Whether the pointer is on one of this application's windows, as the X server's crossing events tell
// it. They arrive on the raw input's connection in order with its presses, so a press is judged by the
// window X delivers it to, whatever a window's cached geometry or an animation of its shape says.
class X11OwnWindows {
public:
    explicit X11OwnWindows(X11Connection& x);
    ~X11OwnWindows();
    X11OwnWindows(const X11OwnWindows&) = delete;
    X11OwnWindows& operator=(const X11OwnWindows&) = delete;

    // Watches a window of ours (an X window id); adding it again changes nothing.
    void add(unsigned long window);
    void remove(unsigned long window);
    bool pointerInside() const { return inside_ != 0; }

private:
    // Where the pointer is now, asked once when a window is added: crossings before that were not ours to see.
    bool pointerIsIn(unsigned long window) const;

    X11Connection& x_;
    int subscription_ = 0;
    std::set<unsigned long> windows_;
    unsigned long inside_ = 0;
};

}  // namespace orvelle::input

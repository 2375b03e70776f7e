#pragma once

#include "input/desktop/X11RawInput.h"

#include <functional>

namespace orvelle::input {

// Key, button and pointer events of the whole desktop, reduced to what a rule needs (which key kind, the
// modifiers held, where the pointer was, whether it was our own synthetic key); never a key code or
// character of another application.
class GlobalInputMonitor {
public:
    virtual ~GlobalInputMonitor() = default;
    virtual int add(std::function<void(const RawInputEvent&)> fn) = 0;  // 0 when nothing can be watched
    virtual void remove(int id) = 0;
};

// The monitor over the XInput 2 raw events.
class X11GlobalInputMonitor final : public GlobalInputMonitor {
public:
    explicit X11GlobalInputMonitor(X11RawInput& raw) : raw_(raw) {}
    int add(std::function<void(const RawInputEvent&)> fn) override {
        return raw_.isWatching() ? raw_.onEvent(std::move(fn)) : 0;
    }
    void remove(int id) override { raw_.remove(id); }

private:
    X11RawInput& raw_;
};

}  // namespace orvelle::input

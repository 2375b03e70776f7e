#pragma once

#include "input/shortcut/ModifierWatch.h"

namespace orvelle::input {

class X11RawInput;

// The shortcut watch over XInput 2 raw key events of the root window (which include this application's
// own windows, so no separate in-application monitor is needed).
class X11ModifierWatch final : public ModifierWatch {
public:
    explicit X11ModifierWatch(X11RawInput& raw) : raw_(raw) {}
    ~X11ModifierWatch() override { remove(); }

    bool isPermitted() const override;
    bool install(Handler handler) override;
    void remove() override;
    bool isInstalled() const override { return id_ != 0; }
    bool seesOtherApplications() const override;

private:
    X11RawInput& raw_;
    int id_ = 0;
};

}  // namespace orvelle::input

#pragma once

#include "input/shortcut/ModifierWatch.h"

namespace orvelle::testing {

// The shortcut keys' watch, driven by the test through the installed handler.
class FakeModifierWatch final : public input::ModifierWatch {
public:
    bool permitted = true;
    int installs = 0;
    Handler handler;
    bool isPermitted() const override { return permitted; }
    bool install(Handler h) override {
        ++installs;
        handler = std::move(h);
        return true;
    }
    void remove() override { handler = nullptr; }
    bool isInstalled() const override { return bool(handler); }
    bool seesOtherApplications() const override { return true; }
};

}  // namespace orvelle::testing

#pragma once

#include "input/desktop/GlobalInputMonitor.h"

#include <functional>
#include <memory>
#include <set>

namespace orvelle::input {

// The desktop's input with presses on this application's own windows marked as ours, as the other
// applications' events are what the watches are about: a click on the strip is no click in the field that
// received the dictation.
class OwnWindowsInputMonitor final : public GlobalInputMonitor {
public:
    // `pointerOnOwnWindow` is asked as each press comes, in order with the events before it.
    OwnWindowsInputMonitor(GlobalInputMonitor& inner, std::function<bool()> pointerOnOwnWindow)
        : inner_(inner), pointerOnOwnWindow_(std::move(pointerOnOwnWindow)) {}

    int add(std::function<void(const RawInputEvent&)> fn) override {
        // Each listener pairs its own presses and releases.
        // (Shared: the desktop's monitor may call a copy of the listener.)
        auto ownPresses = std::make_shared<std::set<RawInputEvent::Button>>();
        return inner_.add([this, fn = std::move(fn), ownPresses](const RawInputEvent& event) {
            if (event.ours) return fn(event);
            bool ours = false;
            if (event.kind == RawInputEvent::Kind::buttonDown) {
                ours = pointerOnOwnWindow_ && pointerOnOwnWindow_();
                if (ours) ownPresses->insert(event.button);
                else ownPresses->erase(event.button);
            } else if (event.kind == RawInputEvent::Kind::buttonUp) {
                // The release goes where its press went, wherever the pointer is let go.
                ours = ownPresses->erase(event.button) > 0;
            }
            if (!ours) return fn(event);
            RawInputEvent marked = event;
            marked.ours = true;
            fn(marked);
        });
    }
    void remove(int id) override { inner_.remove(id); }

private:
    GlobalInputMonitor& inner_;
    std::function<bool()> pointerOnOwnWindow_;
};

}  // namespace orvelle::input

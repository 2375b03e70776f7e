#pragma once

#include "input/desktop/GlobalInputMonitor.h"

#include <functional>

namespace orvelle::input {

// The desktop's input with presses on this application's own windows marked as ours, as the other
// applications' events are what the watches are about: a click on the strip is no click in the field that
// received the dictation.
class OwnWindowsInputMonitor final : public GlobalInputMonitor {
public:
    // `isOwnWindowAt` is asked with the press's root-window position.
    OwnWindowsInputMonitor(GlobalInputMonitor& inner, std::function<bool(QPoint)> isOwnWindowAt)
        : inner_(inner), isOwnWindowAt_(std::move(isOwnWindowAt)) {}

    int add(std::function<void(const RawInputEvent&)> fn) override {
        return inner_.add([this, fn = std::move(fn)](const RawInputEvent& event) {
            const bool button = event.kind == RawInputEvent::Kind::buttonDown || event.kind == RawInputEvent::Kind::buttonUp;
            if (!button || event.ours || !isOwnWindowAt_ || !isOwnWindowAt_(event.position)) return fn(event);
            RawInputEvent ours = event;
            ours.ours = true;
            fn(ours);
        });
    }
    void remove(int id) override { inner_.remove(id); }

private:
    GlobalInputMonitor& inner_;
    std::function<bool(QPoint)> isOwnWindowAt_;
};

}  // namespace orvelle::input

#pragma once

#include "speech/audio/InputDeviceWatch.h"

#include <vector>

namespace orvelle::testing {

// A fixed list of input devices, for a microphone list with no sound server behind it: it never changes.
class FixedInputDevices final : public speech::InputDeviceSource {
public:
    explicit FixedInputDevices(std::vector<speech::AudioInputDevice> devices = {}) : devices_(std::move(devices)) {}

    std::vector<speech::AudioInputDevice> devices() const override { return devices_; }
    void setOnChange(Handler) override {}
    void startListening() override {}

private:
    std::vector<speech::AudioInputDevice> devices_;
};

}  // namespace orvelle::testing

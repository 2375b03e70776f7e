#pragma once

#include "core/Clock.h"
#include "speech/audio/AudioEngineBox.h"
#include "speech/audio/AudioInputDevice.h"

#include <functional>
#include <optional>

namespace orvelle::speech {

// Puts the chosen microphone on the capture's input unit and makes sure the audio system has really
// switched to it before audio is tapped. Keeps no state; logs to the capture engine's category.
class CaptureDeviceChoice {
public:
    using FormatProvider = std::function<AudioFormat()>;
    // Sleeps the calling thread; tests make it move a manual clock instead.
    using Sleeper = std::function<void(Duration)>;

    static constexpr Duration readyDeadline = std::chrono::milliseconds(300);
    static constexpr Duration lookInterval = std::chrono::milliseconds(25);

    CaptureDeviceChoice(const InputDeviceReads& reads, Clock& clock, Sleeper sleep = {});

    // The device id to pin, or none: without a device nothing happens; a refusal is logged and the unit
    // keeps (or gets back) what it had. Never fails.
    std::optional<std::uint32_t> selectChosenDevice(const std::optional<AudioInputDevice>& device, InputUnit* unit,
                                                    const FormatProvider& hardwareFormat) const;
    static bool setInputDevice(std::uint32_t id, InputUnit& unit);
    // The hardware format once the device is ready; none after 0.3 s. Blocks the calling thread.
    std::optional<AudioFormat> waitUntilReady(const AudioInputDevice& device, const FormatProvider& hardwareFormat,
                                              const FormatProvider& clientFormat) const;
    std::optional<AudioFormat> probeReadiness(const AudioInputDevice& device, const FormatProvider& hardwareFormat,
                                              const FormatProvider& clientFormat) const;

private:
    const InputDeviceReads& reads_;
    Clock& clock_;
    Sleeper sleep_;
};

}  // namespace orvelle::speech

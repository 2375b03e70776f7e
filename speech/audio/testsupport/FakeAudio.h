#pragma once

#include "speech/audio/AudioEngineBox.h"
#include "speech/audio/AudioInputDevice.h"

#include <QStringList>

#include <map>
#include <mutex>
#include <optional>

namespace orvelle::testing {

// Devices as a test describes them, for the device reads of the capture logic.
class FakeInputDeviceReads final : public speech::InputDeviceReads {
public:
    struct Device {
        speech::AudioInputDevice device;
        std::uint32_t channels = 1;
        std::optional<double> nominalRate = 48000;
    };
    std::map<std::uint32_t, Device> devices;
    std::optional<std::uint32_t> defaultId;

    std::optional<speech::AudioInputDevice> defaultInput() const override;
    speech::AudioInputDevice describe(std::uint32_t id) const override;
    std::uint32_t inputChannelCount(std::uint32_t id) const override;
    std::optional<double> nominalSampleRate(std::uint32_t id) const override;
    std::vector<speech::AudioInputDevice> listInputDevices() const override;
};

// An audio system whose formats, unit and failures a test sets, and whose tap the test feeds by hand.
class FakeEngineBox final : public speech::AudioEngineBox, public speech::InputUnit {
public:
    // The hardware format of each device; the current device's is the bus's.
    std::map<std::uint32_t, speech::AudioFormat> formats;
    std::optional<speech::AudioFormat> clientOverride;
    std::uint32_t current = 1;
    int currentReadStatus = 0;
    std::map<std::uint32_t, int> refuse;  // device -> status setCurrentDevice answers
    bool hasUnit = true;
    std::optional<QString> attachFailure;
    std::optional<QString> startFailure;
    QStringList calls;  // "attach 48000/2", "detach", "start", "stop", "set 3"

    speech::InputUnit* inputUnit() override { return hasUnit ? this : nullptr; }
    speech::AudioFormat clientFormat() const override;
    speech::AudioFormat hardwareFormat() const override;
    std::expected<void, QString> attachTap(const speech::AudioFormat& format, speech::TapHandler handler) override;
    void detachTap() override;
    std::expected<void, QString> start() override;
    void stop() override;
    int currentDevice(std::uint32_t& id) const override;
    int setCurrentDevice(std::uint32_t id) override;

    // Delivers one buffer through the tap, as the audio thread would; false without a tap.
    bool deliver(const std::vector<float>& interleaved, std::uint32_t channels);

private:
    // Held while a buffer is delivered, so that removing the tap waits for it, as the real one does.
    mutable std::mutex tapMutex_;
    speech::TapHandler handler_;
};

}  // namespace orvelle::testing

#pragma once

#include "speech/audio/PulseSource.h"

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvelle::speech {

class PulseContext;

// One microphone, as every part of the application names it.
struct AudioInputDevice {
    // Ordered: the first key of the ranking.
    enum class Kind { external = 0, builtIn = 1, virtual_ = 2 };
    static std::optional<Kind> kindFromRaw(int raw);

    std::uint32_t id = 0;  // the server's index of the source; valid while it is present
    QString uid;           // the source's name: what the settings persist; empty when unreadable
    QString name;          // "Microphone" when unreadable or empty
    Kind kind = Kind::virtual_;
    bool isWireless = false;

    // The device a source is: kind and wireless flag from its properties.
    static AudioInputDevice fromSource(const PulseSource& source);
    static Kind kindOf(const PulseSource& source);
    static bool isWirelessSource(const PulseSource& source);

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

// The device reads of the sound system. Each read asks the server afresh; every failure degrades to a smaller
// answer. May be called from any thread but the sound server's own loop.
class InputDeviceReads {
public:
    virtual ~InputDeviceReads() = default;
    // The system's default input, or none (after an error line); an output's monitor is no input.
    virtual std::optional<AudioInputDevice> defaultInput() const = 0;
    // Never fails: unreadable properties take the fallbacks.
    virtual AudioInputDevice describe(std::uint32_t id) const = 0;
    // 0 when unreadable.
    virtual std::uint32_t inputChannelCount(std::uint32_t id) const = 0;
    // None when unreadable or not above 0.
    virtual std::optional<double> nominalSampleRate(std::uint32_t id) const = 0;
    // The input devices now, in the system's order.
    virtual std::vector<AudioInputDevice> listInputDevices() const = 0;
};

// The reads through the sound server.
class PulseInputDeviceReads final : public InputDeviceReads {
public:
    explicit PulseInputDeviceReads(const PulseContext& context) : context_(context) {}
    std::optional<AudioInputDevice> defaultInput() const override;
    AudioInputDevice describe(std::uint32_t id) const override;
    std::uint32_t inputChannelCount(std::uint32_t id) const override;
    std::optional<double> nominalSampleRate(std::uint32_t id) const override;
    std::vector<AudioInputDevice> listInputDevices() const override;
    const PulseContext& context() const { return context_; }

private:
    const PulseContext& context_;
};

}  // namespace orvelle::speech

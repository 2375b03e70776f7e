#pragma once

#include "speech/audio/AudioFormat.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>

namespace orvelle::speech {

// Which device the capture records from. Follows the system's default input until a device is set.
class InputUnit {
public:
    virtual ~InputUnit() = default;
    // 0 and the device, or a non-zero status when it cannot be told.
    virtual int currentDevice(std::uint32_t& id) const = 0;
    // 0 when the unit took the device, else the refusal's status.
    virtual int setCurrentDevice(std::uint32_t id) = 0;
};

// Called for every tapped buffer, on the thread the audio system delivers them on.
using TapHandler = std::function<void(const TappedBuffer&)>;

// The audio system the capture engine runs on: an input unit, its formats, a tap of 4096-frame buffers, and
// starting and stopping. Every operation may be called from any thread but the tap's.
class AudioEngineBox {
public:
    virtual ~AudioEngineBox() = default;
    // None when the system offers no unit.
    virtual InputUnit* inputUnit() = 0;
    // The format the tap would deliver, and the format of the device itself; rate 0 and no channels when
    // there is none.
    virtual AudioFormat clientFormat() const = 0;
    virtual AudioFormat hardwareFormat() const = 0;
    // Installs the tap in `format`; the text says why it would not take one.
    virtual std::expected<void, QString> attachTap(const AudioFormat& format, TapHandler handler) = 0;
    // Removes the tap; once it returns, the handler is not called any more.
    virtual void detachTap() = 0;
    virtual std::expected<void, QString> start() = 0;
    virtual void stop() = 0;
    // Makes sure the unit exists before the first start.
    virtual void prepare() {}
};

}  // namespace orvelle::speech

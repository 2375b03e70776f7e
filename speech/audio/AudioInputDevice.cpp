/*
 * Turns PulseAudio sources into the app's input devices and answers questions about them by index.
 * The reads ask the Pulse context afresh and pass what they find through fromSource, which sorts a
 * source into built-in, external or virtual. A source that cannot be found yields an empty result,
 * a zero or a placeholder, depending on the read.
 */
#include "speech/audio/AudioInputDevice.h"

#include "speech/audio/AudioLog.h"
#include "speech/audio/PulseContext.h"

#include <pulse/def.h>

namespace orvelle::speech {

// The range check comes before the cast, so a stored number such as 3 or -1 gives nothing instead
// of a Kind without a name.
std::optional<AudioInputDevice::Kind> AudioInputDevice::kindFromRaw(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return Kind(raw);
}

// The tests run from exclusion to detail: a monitor of an on-board card may well report a pci bus,
// and would pass for a built-in microphone if the bus were looked at first.
AudioInputDevice::Kind AudioInputDevice::kindOf(const PulseSource& s) {
    // Monitors, filters (remap, echo cancelling), null and generated sources are not microphones.
    if (s.isMonitor || !s.masterDevice.isEmpty() || s.deviceClass == u"monitor" || s.deviceClass == u"filter" ||
        s.deviceClass == u"abstract")
        return Kind::virtual_;
    // Neither bus nor form factor: how the device is attached cannot be told.
    if (s.bus.isEmpty() && s.formFactor.isEmpty()) return Kind::virtual_;
    // The form factor outranks the bus: a pci source marked "headset" is external, and the bus
    // decides only when no form factor is given.
    const bool onBoard = s.formFactor == u"internal" ||
                         (s.formFactor.isEmpty() && (s.bus == u"pci" || s.bus == u"isa" || s.bus == u"platform"));
    if (!onBoard) return Kind::external;
    // The board's own audio, with a headset or microphone plugged into its jack: that microphone is external.
    const QString& port = s.activePortName;
    // Either the port type or the port name is enough. For example "analog-input-headset-mic"
    // counts as a jack by name, while "analog-input-internal-mic" matches none of the names and
    // stays built-in unless its type is headset.
    const bool jack = s.activePortType == PA_DEVICE_PORT_TYPE_HEADSET || port.contains(u"headset") ||
                      port.contains(u"headphone-mic") || port == u"analog-input-mic" || port.contains(u"front-mic") ||
                      port.contains(u"rear-mic");
    return jack ? Kind::external : Kind::builtIn;
}

bool AudioInputDevice::isWirelessSource(const PulseSource& s) { return s.bus == u"bluetooth"; }

AudioInputDevice AudioInputDevice::fromSource(const PulseSource& s) {
    AudioInputDevice device;
    device.id = s.index;
    device.uid = s.name;
    // An empty description gets a generic name, so the device still has something to show.
    device.name = s.description.isEmpty() ? QStringLiteral("Microphone") : s.description;
    device.kind = kindOf(s);
    device.isWireless = isWirelessSource(s);
    return device;
}

std::optional<AudioInputDevice> PulseInputDeviceReads::defaultInput() const {
    int status = 0;
    const std::optional<PulseSource> source = context_.defaultInputSource(&status);
    if (!source) {
        ORV_LOG_ERROR(audioInputDevice) << "no default input device: status " << status;
        return std::nullopt;
    }
    return AudioInputDevice::fromSource(*source);
}

AudioInputDevice PulseInputDeviceReads::describe(std::uint32_t id) const {
    if (auto source = context_.source(id)) return AudioInputDevice::fromSource(*source);
    // For an unknown index the caller still gets a device with the same id, but with an empty uid
    // and the virtual kind.
    return AudioInputDevice{id, QString(), QStringLiteral("Microphone"), AudioInputDevice::Kind::virtual_, false};
}

std::uint32_t PulseInputDeviceReads::inputChannelCount(std::uint32_t id) const {
    auto source = context_.source(id);
    // Zero means either that the source is gone or that it has no channels; callers cannot tell
    // which.
    return source ? source->channelCount : 0;
}

std::optional<double> PulseInputDeviceReads::nominalSampleRate(std::uint32_t id) const {
    auto source = context_.source(id);
    // A reported rate of 0 is treated as unknown, so a returned rate is above zero.
    if (!source || source->sampleRate == 0) return std::nullopt;
    return double(source->sampleRate);
}

// Drops sources without channels only. Monitors and filters stay in the list, marked virtual, so
// callers wanting real microphones must check the kind.
std::vector<AudioInputDevice> PulseInputDeviceReads::listInputDevices() const {
    std::vector<AudioInputDevice> devices;
    for (const auto& source : context_.sources())
        if (source.channelCount > 0) devices.push_back(AudioInputDevice::fromSource(source));
    return devices;
}

}  // namespace orvelle::speech

/*
 * Stands in for the audio system: device reads answer from a map, and the engine box answers from
 * fields a test sets. Calls that change the engine are logged before a configured failure is
 * returned, so refused attempts show up too. Samples flow when a test calls deliver(), which runs
 * the attached handler on the calling thread.
 */
#include "speech/audio/testsupport/FakeAudio.h"

namespace orvelle::testing {

std::optional<speech::AudioInputDevice> FakeInputDeviceReads::defaultInput() const {
    // A default id that is missing from the map reads as no default at all.
    if (!defaultId || !devices.count(*defaultId)) return std::nullopt;
    return devices.at(*defaultId).device;
}

speech::AudioInputDevice FakeInputDeviceReads::describe(std::uint32_t id) const {
    auto it = devices.find(id);
    // An unknown id still gets a description, with an empty uid, while the reads below answer 0 or
    // nothing.
    if (it == devices.end()) return {id, {}, QStringLiteral("Microphone"), speech::AudioInputDevice::Kind::virtual_, false};
    return it->second.device;
}

std::uint32_t FakeInputDeviceReads::inputChannelCount(std::uint32_t id) const {
    auto it = devices.find(id);
    return it == devices.end() ? 0 : it->second.channels;
}

std::optional<double> FakeInputDeviceReads::nominalSampleRate(std::uint32_t id) const {
    auto it = devices.find(id);
    return it == devices.end() ? std::nullopt : it->second.nominalRate;
}

std::vector<speech::AudioInputDevice> FakeInputDeviceReads::listInputDevices() const {
    std::vector<speech::AudioInputDevice> out;
    for (const auto& [id, d] : devices) out.push_back(d.device);
    return out;
}

speech::AudioFormat FakeEngineBox::hardwareFormat() const {
    auto it = formats.find(current);
    // Follows current, so a successful setCurrentDevice() changes the format at once.
    return it == formats.end() ? speech::AudioFormat{} : it->second;
}

speech::AudioFormat FakeEngineBox::clientFormat() const { return clientOverride ? *clientOverride : hardwareFormat(); }

std::expected<void, QString> FakeEngineBox::attachTap(const speech::AudioFormat& format, speech::TapHandler handler) {
    calls.append(QStringLiteral("attach %1/%2").arg(format.sampleRate).arg(format.channelCount));
    // A refused attach leaves any earlier handler in place.
    if (attachFailure) return std::unexpected(*attachFailure);
    std::lock_guard lock(tapMutex_);
    handler_ = std::move(handler);
    return {};
}

void FakeEngineBox::detachTap() {
    calls.append(QStringLiteral("detach"));
    std::lock_guard lock(tapMutex_);
    handler_ = nullptr;
}

std::expected<void, QString> FakeEngineBox::start() {
    calls.append(QStringLiteral("start"));
    if (startFailure) return std::unexpected(*startFailure);
    return {};
}

void FakeEngineBox::stop() { calls.append(QStringLiteral("stop")); }

int FakeEngineBox::currentDevice(std::uint32_t& id) const {
    id = current;
    return currentReadStatus;
}

int FakeEngineBox::setCurrentDevice(std::uint32_t id) {
    calls.append(QStringLiteral("set %1").arg(id));
    // A refused switch keeps the old device current.
    if (auto it = refuse.find(id); it != refuse.end()) return it->second;
    current = id;
    return 0;
}

bool FakeEngineBox::deliver(const std::vector<float>& interleaved, std::uint32_t channels) {
    std::lock_guard lock(tapMutex_);
    if (!handler_) return false;
    // The size is in frames: 8192 floats in 2 channels make 4096, and channels must not be 0. The
    // handler runs under the lock, so it must not attach or detach a tap itself; the mutex is not
    // recursive.
    handler_(speech::TappedBuffer{interleaved.data(), std::int64_t(interleaved.size() / channels), channels});
    return true;
}

}  // namespace orvelle::testing

/*
 * Answers the input-device reads with fixed values, apart from the device list, which a test swaps
 * through set(). The mutex guards list alone, so the swap and the reads may happen on different
 * threads.
 */
#pragma once

#include "speech/audio/AudioInputDevice.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace orvelle::testing {

// Reads that answer a list the test controls; the notifications come from the real server.
class ScriptedReads final : public speech::InputDeviceReads {
public:
    std::optional<speech::AudioInputDevice> defaultInput() const override { return std::nullopt; }
    speech::AudioInputDevice describe(std::uint32_t id) const override { return {id, "", "Microphone", speech::AudioInputDevice::Kind::virtual_, false}; }
    std::uint32_t inputChannelCount(std::uint32_t) const override { return 0; }
    std::optional<double> nominalSampleRate(std::uint32_t) const override { return std::nullopt; }
    std::vector<speech::AudioInputDevice> listInputDevices() const override {
        // Counted before the lock is taken, which is why it is atomic, and mutable because the
        // read is const.
        ++listings;
        std::lock_guard lock(mutex);
        return list;
    }
    mutable std::mutex mutex;
    std::vector<speech::AudioInputDevice> list;
    mutable std::atomic<int> listings{0};

    void set(std::vector<speech::AudioInputDevice> devices) {
        std::lock_guard lock(mutex);
        list = std::move(devices);
    }
};

}  // namespace orvelle::testing

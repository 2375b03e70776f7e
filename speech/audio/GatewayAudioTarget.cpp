/*
 * Defines the gateway format and turns durations into byte counts.
 */
#include "speech/audio/GatewayAudioTarget.h"

#include <cmath>

namespace orvelle::speech {

const GatewayAudioTarget GatewayAudioTarget::gateway{16000, 1, 2, true};

std::int64_t GatewayAudioTarget::bytesPerSecond() const {
    // The rate loses its fraction before multiplying: 22050.5 Hz, mono, 16-bit gives 44100.
    return static_cast<std::int64_t>(channelCount) * static_cast<std::int64_t>(std::trunc(sampleRate)) * bytesPerSample;
}

std::int64_t GatewayAudioTarget::byteCount(double seconds) const {
    return static_cast<std::int64_t>(std::round(seconds * static_cast<double>(bytesPerSecond())));
}

}  // namespace orvelle::speech

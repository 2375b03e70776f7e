#pragma once

#include <cstdint>

namespace orvelle::speech {

// The audio format the transcription gateway takes: 16 kHz, mono, 16-bit signed little-endian, interleaved.
struct GatewayAudioTarget {
    double sampleRate = 16000;
    std::uint32_t channelCount = 1;
    int bytesPerSample = 2;
    bool isInterleaved = true;

    static const GatewayAudioTarget gateway;

    // channels × whole frames per second × bytes per sample (32000 for the gateway).
    std::int64_t bytesPerSecond() const;
    // Rounded to the nearest byte, halves away from zero (3200 for 0.1 s of the gateway format).
    std::int64_t byteCount(double seconds) const;

    friend bool operator==(const GatewayAudioTarget&, const GatewayAudioTarget&) = default;
};

}  // namespace orvelle::speech

#pragma once

#include <cstdint>

namespace orvelle::speech {

// A format as the audio system reports it: possibly degenerate (rate 0, no channels) when there is none.
struct AudioFormat {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;

    bool isUsable() const { return sampleRate > 0 && channelCount > 0; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// One tapped buffer: interleaved 32-bit float frames in the tap's format, valid only during the call.
struct TappedBuffer {
    const float* samples = nullptr;
    std::int64_t frameLength = 0;
    std::uint32_t channelCount = 0;
};

}  // namespace orvelle::speech

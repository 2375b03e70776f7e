#pragma once

#include "speech/audio/AudioFormat.h"
#include "speech/audio/CaptureError.h"

#include <QString>

#include <cstdint>
#include <expected>

namespace orvelle::speech {

// The sample rate and channel count of the input as tapped; always usable.
class NegotiatedFormat {
public:
    // Fails with degenerateInputFormat unless the rate is above 0 and there is a channel.
    static std::expected<NegotiatedFormat, CaptureError> make(double sampleRate, std::uint32_t channelCount);
    static std::expected<NegotiatedFormat, CaptureError> make(const AudioFormat& format) {
        return make(format.sampleRate, format.channelCount);
    }

    double sampleRate() const { return sampleRate_; }
    std::uint32_t channelCount() const { return channelCount_; }
    double seconds(std::int64_t frames) const { return sampleRate_ > 0 ? double(frames) / sampleRate_ : 0; }

    // "48000 Hz, 1 ch"; a rate that is not whole (or too large) in its shortest form: "22050.5 Hz, 2 ch".
    QString logDescription() const { return logDescription(sampleRate_, channelCount_); }
    static QString logDescription(double sampleRate, std::uint32_t channelCount);

    friend bool operator==(const NegotiatedFormat&, const NegotiatedFormat&) = default;

private:
    NegotiatedFormat(double rate, std::uint32_t channels) : sampleRate_(rate), channelCount_(channels) {}
    double sampleRate_;
    std::uint32_t channelCount_;
};

}  // namespace orvelle::speech

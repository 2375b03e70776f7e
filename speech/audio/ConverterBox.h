#pragma once

#include "speech/audio/AudioFormat.h"
#include "speech/audio/GatewayAudioTarget.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

struct soxr;

namespace orvelle::speech {

// Turns tapped float buffers of one capture session into 16-bit mono bytes of the gateway's rate.
// Channels are averaged into one, then resampled by a streaming resampler whose filter state runs on from
// buffer to buffer (it is never flushed between buffers). One buffer at a time.
class ConverterBox {
public:
    // None when the input rate is not above 0, there are no channels, or the output is not mono 16-bit, or
    // the resampler cannot be made for the pair.
    static std::unique_ptr<ConverterBox> create(const AudioFormat& input,
                                                const GatewayAudioTarget& output = GatewayAudioTarget::gateway);
    ~ConverterBox();
    ConverterBox(const ConverterBox&) = delete;
    ConverterBox& operator=(const ConverterBox&) = delete;

    // Gateway-format bytes for one buffer, or none (empty input, resampler error, nothing out yet).
    std::optional<QByteArray> convert(const TappedBuffer& buffer);

    double ratio() const { return ratio_; }
    double outputSampleRate() const { return outputRate_; }
    const AudioFormat& inputFormat() const { return input_; }
    // Forgets the filter history, as at the start of a session.
    void reset();

private:
    ConverterBox(const AudioFormat& input, double outputRate, soxr* resampler);

    AudioFormat input_;
    double outputRate_;
    double ratio_;
    soxr* resampler_;
    std::vector<float> mono_;
    std::vector<float> resampled_;
};

}  // namespace orvelle::speech

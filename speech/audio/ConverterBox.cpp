/*
 * Converts interleaved float buffers to mono 16-bit samples through a soxr resampler. create
 * checks both formats and makes the resampler, which the box then owns until its destructor. Each
 * convert call averages the channels into mono_, resamples that into resampled_ and scales the
 * result to integers. The two vectors are scratch space that only grows, but the resampler
 * remembers earlier input, so the buffers of a stream must come in order.
 */
#include "speech/audio/ConverterBox.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvelle::speech {

namespace {

soxr* makeResampler(double inputRate, double outputRate) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr* resampler = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error) {
        soxr_delete(resampler);
        return nullptr;
    }
    return resampler;
}

}  // namespace

std::unique_ptr<ConverterBox> ConverterBox::create(const AudioFormat& input, const GatewayAudioTarget& output) {
    // Written as a negated comparison so that NaN is refused too; isfinite then catches infinity.
    if (!(input.sampleRate > 0) || !std::isfinite(input.sampleRate) || input.channelCount == 0) return nullptr;
    if (output.channelCount != 1 || output.bytesPerSample != 2 || !(output.sampleRate > 0)) return nullptr;
    soxr* resampler = makeResampler(input.sampleRate, output.sampleRate);
    if (!resampler) return nullptr;
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<ConverterBox>(new ConverterBox(input, output.sampleRate, resampler));
}

ConverterBox::ConverterBox(const AudioFormat& input, double outputRate, soxr* resampler)
    : input_(input), outputRate_(outputRate), ratio_(outputRate / input.sampleRate), resampler_(resampler) {}

ConverterBox::~ConverterBox() { soxr_delete(resampler_); }

void ConverterBox::reset() { soxr_clear(resampler_); }

std::optional<QByteArray> ConverterBox::convert(const TappedBuffer& buffer) {
    const std::int64_t frames = buffer.frameLength;
    if (frames <= 0 || !buffer.samples || buffer.channelCount == 0) return std::nullopt;
    // Rounded up: 4096 frames from 48000 to 16000 Hz are 1365.33, so 1366.
    const auto capacity = static_cast<std::size_t>(std::ceil(double(frames) * ratio_));
    if (capacity == 0) return std::nullopt;

    // Down-mix: the mean of the channels, so that a loud stereo pair cannot clip.
    const std::uint32_t channels = buffer.channelCount;
    const float* in = buffer.samples;
    // Grows but never shrinks, so a run of equal buffers allocates only on the first.
    if (mono_.size() < std::size_t(frames)) mono_.resize(std::size_t(frames));
    if (channels == 1) {
        std::memcpy(mono_.data(), in, std::size_t(frames) * sizeof(float));
    } else if (channels == 2) {
        for (std::int64_t i = 0; i < frames; ++i) mono_[i] = 0.5f * (in[2 * i] + in[2 * i + 1]);
    } else {
        const float scale = 1.0f / float(channels);
        for (std::int64_t i = 0; i < frames; ++i) {
            float sum = 0;
            const float* frame = in + i * channels;
            for (std::uint32_t c = 0; c < channels; ++c) sum += frame[c];
            mono_[i] = sum * scale;
        }
    }

    // The resampler may hold back a few samples or hand over a few more than this buffer's share; whatever
    // it does not give now comes with the next buffer.
    const std::size_t room = capacity + 64;
    if (resampled_.size() < room) resampled_.resize(room);
    std::size_t produced = 0;
    std::size_t consumed = 0;
    // One call may take only part of the input, so the loop resumes where the last one stopped.
    // Frames left unread would be lost, because the next convert overwrites mono_.
    while (consumed < std::size_t(frames)) {
        // A full output buffer would leave the resampler no room to make progress.
        if (produced == resampled_.size()) resampled_.resize(resampled_.size() * 2);
        std::size_t used = 0;
        std::size_t done = 0;
        // A non-null result is an error; whatever this call had already produced is dropped with
        // it.
        if (soxr_process(resampler_, mono_.data() + consumed, std::size_t(frames) - consumed, &used,
                         resampled_.data() + produced, resampled_.size() - produced, &done))
            return std::nullopt;
        consumed += used;
        produced += done;
        // Without progress on either side the loop would never end.
        if (used == 0 && done == 0) break;
    }
    // Not necessarily a failure: the filter may have taken the input and not yet released any
    // output.
    if (produced == 0) return std::nullopt;

    QByteArray bytes(qsizetype(produced * 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<std::int16_t*>(bytes.data());
    for (std::size_t i = 0; i < produced; ++i) {
        const float scaled = std::nearbyint(resampled_[i] * 32768.0f);
        // -1.0 maps exactly to -32768, while +1.0 would give 32768 and is held at 32767. The clamp
        // must come before the cast, as converting an out-of-range float to an integer is
        // undefined.
        out[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
    return bytes;
}

}  // namespace orvelle::speech

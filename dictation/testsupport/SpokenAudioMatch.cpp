/*
 * Decides whether received audio is the clip that was spoken, by length and by shape. Raw bytes
 * become floats, resampled brings both sides to one rate, and matchSpokenAudio then finds the loud
 * span of each and slides the clip over the received audio for the best correlation.
 */
#include "dictation/testsupport/SpokenAudioMatch.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvelle::dictation::testsupport {

std::vector<float> samplesOf(const QByteArray& s16le) {
    // A trailing odd byte is dropped: 5 bytes give 2 samples.
    std::vector<float> out(std::size_t(s16le.size() / 2));
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t v;
        // Copying avoids a misaligned read. The bytes are taken in the machine's own order, so
        // this relies on a little-endian host.
        std::memcpy(&v, s16le.constData() + 2 * i, 2);
        out[i] = float(v) / 32768.0f;
    }
    return out;
}

std::vector<float> resampled(const std::vector<float>& samples, double fromRate, double toRate) {
    // Room for the expected length plus 16 spare samples: 4800 samples from 48000 to 16000 get
    // 1616 places. The vector is cut to the number really written afterwards.
    std::vector<float> out(std::size_t(std::ceil(double(samples.size()) * toRate / fromRate)) + 16);
    std::size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    if (soxr_oneshot(fromRate, toRate, 1, samples.data(), samples.size(), nullptr, out.data(), out.size(), &done, &io,
                     &quality, nullptr))
        return {};
    out.resize(done);
    return out;
}

namespace {
struct Span {
    std::size_t begin = 0, end = 0;  // end exclusive
    std::size_t size() const { return end - begin; }
};

Span spokenSpan(const std::vector<float>& s) {
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    // Relative to the peak, so a quieter recording gives the same span. For 0, 0.01, 0.5, -0.2,
    // 0.01 the threshold is 0.025 and the span runs from 2 to 4.
    const float threshold = peak / 20;
    Span span;
    // Silence and empty input both have a peak of 0 and give an empty span.
    if (peak == 0) return span;
    while (span.begin < s.size() && std::abs(s[span.begin]) <= threshold) ++span.begin;
    span.end = s.size();
    while (span.end > span.begin && std::abs(s[span.end - 1]) <= threshold) --span.end;
    return span;
}
}  // namespace

bool SpokenAudioMatch::lengthMatches() const {
    // Without the first test, two silent recordings would match, with 0 against 0. A clip of 2 s
    // accepts 1.85 s but not 2.3 s.
    return clipSeconds > 0 && std::abs(receivedSeconds - clipSeconds) <= 0.1 * clipSeconds;
}
bool SpokenAudioMatch::correlates() const { return correlation >= 0.9; }

SpokenAudioMatch matchSpokenAudio(const std::vector<float>& clip, const std::vector<float>& received, double rate) {
    SpokenAudioMatch match;
    const Span c = spokenSpan(clip), r = spokenSpan(received);
    match.clipSeconds = double(c.size()) / rate;
    match.receivedSeconds = double(r.size()) / rate;
    if (c.size() == 0 || r.size() == 0) return match;

    double clipEnergy = 0;
    for (std::size_t i = c.begin; i < c.end; ++i) clipEnergy += double(clip[i]) * clip[i];
    // Energy of any window of the received audio from running sums.
    std::vector<double> sums(received.size() + 1, 0);
    // For samples 1, 2, 3 the sums are 0, 1, 5, 14, so the last two have energy 14 - 1 = 13.
    for (std::size_t i = 0; i < received.size(); ++i) sums[i + 1] = sums[i] + double(received[i]) * received[i];

    // The spans' starts line the two up to within a few milliseconds; a tenth of a second either way
    // leaves room for a resampler's delay and a quiet first syllable.
    const auto reach = std::ptrdiff_t(rate / 10);
    const auto n = std::ptrdiff_t(received.size());
    const auto length = std::ptrdiff_t(c.size());
    for (std::ptrdiff_t start = std::ptrdiff_t(r.begin) - reach; start <= std::ptrdiff_t(r.begin) + reach; ++start) {
        // The window is clamped to the received audio. When start is -600, from becomes 0 and the
        // clip is read from 600 samples into its span, which keeps both sides aligned.
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(start, 0), to = std::min(start + length, n);
        if (to <= from) continue;
        double dot = 0;
        const float* a = clip.data() + c.begin + (from - start);
        const float* b = received.data() + from;
        for (std::ptrdiff_t i = 0; i < to - from; ++i) dot += double(a[i]) * b[i];
        const double windowEnergy = sums[std::size_t(to)] - sums[std::size_t(from)];
        // A silent window would divide by zero.
        if (windowEnergy <= 0) continue;
        // Loudness cancels out, but the clip's energy is that of its whole span. If half of it
        // falls outside the window, the score cannot exceed about 0.71.
        match.correlation = std::max(match.correlation, dot / std::sqrt(clipEnergy * windowEnergy));
    }
    return match;
}

}  // namespace orvelle::dictation::testsupport

#pragma once

#include <QByteArray>

#include <vector>

namespace orvelle::dictation::testsupport {

// Raw 16-bit little-endian mono samples as floats in [-1, 1).
std::vector<float> samplesOf(const QByteArray& s16le);
// The samples at another rate, through the same resampler library as the capture.
std::vector<float> resampled(const std::vector<float>& samples, double fromRate, double toRate);

// How audio that arrived somewhere compares with the clip that was spoken, both at one rate. The spoken
// span of each runs from its first to its last sample above a twentieth of its peak, so the quiet before
// and after the speech does not count.
struct SpokenAudioMatch {
    double clipSeconds = 0;
    double receivedSeconds = 0;
    double correlation = 0;  // peak normalised cross-correlation of the clip's span with the received audio

    bool lengthMatches() const;  // within 10 %
    bool correlates() const;     // at least 0.9
};
SpokenAudioMatch matchSpokenAudio(const std::vector<float>& clip, const std::vector<float>& received, double rate);

}  // namespace orvelle::dictation::testsupport

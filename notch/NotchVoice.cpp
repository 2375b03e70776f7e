/*
 * Turns sound levels into a smoothed envelope, a speaking activity and a list of short-lived
 * waves. ingest() updates them under the mutex, and the readers take copies under the same lock.
 */
#include "notch/NotchVoice.h"

#include <algorithm>
#include <cmath>

namespace orvelle::notch {

double NotchVoice::loudness(double level) {
    if (std::isnan(level) || level <= 0) return 0;
    // Maps -55 dB to 0 and -5 dB to 1: a level of 0.01 is -40 dB and gives 0.3.
    return std::clamp((20 * std::log10(std::max(level, 1e-7)) + 55) / 50, 0.0, 1.0);
}

void NotchVoice::ingest(double level, double now) {
    const double v = loudness(level);
    std::lock_guard lock(mutex_);
    Live& s = live_;
    if (s.last == 0) {
        s.last = now;
        return;
    }
    double dt = now - s.last;
    s.last = now;
    if (dt > 0.1) dt = 0.1;
    else if (dt <= 0) return;

    bool speaking;
    // Speech starts at 0.42 but continues down to 0.3, and survives quieter gaps of up to 0.35 s,
    // so it does not flicker around one threshold.
    if (v >= 0.42) {
        s.isSpeaking = true;
        s.lastLoud = now;
        speaking = true;
    } else if (!s.isSpeaking) {
        speaking = false;
    } else if (v >= 0.3) {
        s.lastLoud = now;
        speaking = true;
    } else if (now - s.lastLoud > 0.35) {
        s.isSpeaking = false;
        speaking = false;
    } else {
        speaking = true;
    }

    double target = 0;
    if (speaking) {
        s.activity += std::min(8 * dt, 1.0) * (1 - s.activity);
        const double span = 0.9 - 0.3;
        target = std::clamp((v - 0.3) / span, 0.0, 1.0);
    } else {
        s.activity += std::min(3 * dt, 1.0) * (0 - s.activity);
    }
    // Rises four times faster than it falls; the cap at 1 prevents overshooting the target.
    const double rate = std::min((target > s.envelope ? 28 : 7) * dt, 1.0);
    s.envelope += (target - s.envelope) * rate;
    s.trough = std::min(s.trough, s.envelope);
    if (speaking && s.envelope - s.trough >= 0.14 && now - s.lastWave >= 0.11) {
        s.waves.push_back({now, s.envelope});
        s.lastWave = now;
        // The next wave needs a fresh rise of 0.14 from here or from a later dip.
        s.trough = s.envelope;
    }
    std::erase_if(s.waves, [now](const Wave& w) { return now - w.start > 0.9; });
}

double NotchVoice::glow() const {
    std::lock_guard lock(mutex_);
    return live_.activity * live_.envelope;
}

std::vector<NotchVoice::Wave> NotchVoice::snapshotWaves() const {
    std::lock_guard lock(mutex_);
    return live_.waves;
}

NotchVoice::Live NotchVoice::live() const {
    std::lock_guard lock(mutex_);
    return live_;
}

}  // namespace orvelle::notch

#pragma once

#include <QList>

#include <mutex>
#include <vector>

namespace orvelle::notch {

// The voice behind the strip's light: a speech gate with hysteresis, an activity that rises while the
// user speaks, a smoothed loudness envelope and short-lived wave pulses. Fed one level per drawn frame;
// times are frame times in seconds from any non-zero origin (0 means "no sample yet").
class NotchVoice {
public:
    struct Wave {
        double start = 0;
        double strength = 0;
        friend bool operator==(const Wave&, const Wave&) = default;
    };

    void ingest(double level, double at);
    double glow() const;
    std::vector<Wave> snapshotWaves() const;

    // −55 dBFS → 0, −5 dBFS → 1, linear in decibels; 0, negative or NaN → 0.
    static double loudness(double level);

    // For tests and the benchmark.
    struct Live {
        double activity = 0;
        double envelope = 0;
        std::vector<Wave> waves;
        bool isSpeaking = false;
        double lastLoud = 0;
        double last = 0;
        double trough = 0;
        double lastWave = 0;
    };
    Live live() const;

private:
    mutable std::mutex mutex_;
    Live live_;
};

}  // namespace orvelle::notch

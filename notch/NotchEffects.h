#pragma once

#include "notch/NotchVoice.h"

#include <array>
#include <vector>

namespace orvelle::notch {

// The numbers of the strip's light: lit edge, flare, beam, sparks and the level meter. Times are frame
// times in seconds since 1 January 2001 (the phases of the sparks and the meter follow the clock).
namespace NotchEffects {

// Seconds since 1 January 2001 of a time in milliseconds since 1970.
double frameTime(qint64 msSinceEpoch);

// One drawn streak or bar: its width (points) and opacity.
struct Stroke {
    double width = 0;
    double opacity = 0;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// The main streak then one per wave, oldest first. Frozen or reduced motion: glow 0 and no waves.
std::vector<Stroke> flare(double bodyWidth, double glow, const std::vector<NotchVoice::Wave>& waves, double now);
std::vector<Stroke> beam(double bodyWidth, double glow, const std::vector<NotchVoice::Wave>& waves, double now);

struct LitEdge {
    double opacity = 0;
    std::array<double, 3> shadowRadius{};
};
LitEdge litEdge(double glow);

struct Spark {
    double x, y, size, delay, period;
};
inline constexpr std::array<Spark, 6> sparks{{
    {0.32, 3.0, 1.5, 1.4, 2.6},
    {0.45, 5.0, 2.3, 0.2, 3.35},
    {0.52, 3.5, 1.8, 2.1, 2.4},
    {0.69, 3.0, 1.4, 0.75, 3.1},
    {0.78, 5.0, 2.1, 1.75, 2.85},
    {0.9, 4.0, 1.7, 2.45, 3.45},
}};
struct SparkLook {
    double opacity = 0;
    double scale = 0;
};
// The look at a phase 0…1 of its period.
SparkLook sparkAtPhase(double phase);
SparkLook sparkAt(const Spark& spark, double now, bool reduceMotion);

// The level meter's bar (0…3) height at a time; fixed heights under reduced motion.
double barHeight(int index, double t, double level, bool reduceMotion);

// The busy ring's rotation in degrees, one turn every 1.8 s from when it came on screen.
double spinnerAngle(double secondsShown);

}  // namespace NotchEffects

}  // namespace orvelle::notch

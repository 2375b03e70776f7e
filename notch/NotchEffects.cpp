/*
 * Computes the strip's light and meter values as pure functions of time, glow and level, with no
 * state kept between frames. Flare and beam share one wave helper and differ only in their
 * fractions.
 */
#include "notch/NotchEffects.h"

#include <algorithm>
#include <cmath>

namespace orvelle::notch::NotchEffects {

double frameTime(qint64 ms) { return double(ms) / 1000.0 - 978307200.0; }

namespace {

std::vector<Stroke> withWaves(Stroke main, double bodyWidth, const std::vector<NotchVoice::Wave>& waves, double now,
                              double startFraction, double growFraction) {
    std::vector<Stroke> out{main};
    for (const auto& w : waves) {
        // A wave lives 0.9 s, growing while it fades. For a flare 100 wide and strength 1, age
        // 0.45 gives p 0.5, width 75 and opacity 0.375. Older waves stay in the result at opacity
        // 0.
        const double p = std::clamp((now - w.start) / 0.9, 0.0, 1.0);
        out.push_back({(startFraction + growFraction * p) * bodyWidth, (0.25 + 0.5 * w.strength) * (1 - p)});
    }
    return out;
}

}  // namespace

std::vector<Stroke> flare(double bodyWidth, double glow, const std::vector<NotchVoice::Wave>& waves, double now) {
    return withWaves({(0.58 + 0.16 * glow) * bodyWidth, 0.6 + 0.4 * glow}, bodyWidth, waves, now, 0.45, 0.6);
}

std::vector<Stroke> beam(double bodyWidth, double glow, const std::vector<NotchVoice::Wave>& waves, double now) {
    return withWaves({(0.5 + 0.3 * glow) * bodyWidth, 0.55 + 0.45 * glow}, bodyWidth, waves, now, 0.42, 0.58);
}

LitEdge litEdge(double glow) { return {0.62 + 0.38 * glow, {1.5, 3 + glow, 10 + 4 * glow}}; }

SparkLook sparkAtPhase(double phase) {
    struct Key {
        double phase, opacity, scale;
    };
    static constexpr Key keys[] = {{0, 0, 0.45}, {0.28, 1, 1}, {0.58, 0.78, 0.94}, {1, 0, 0.45}};
    for (std::size_t i = 1; i < std::size(keys); ++i) {
        if (keys[i].phase >= phase) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            const double u = (phase - a.phase) / (b.phase - a.phase);
            // Smoothstep eases between neighbouring keys: phase 0.14 is halfway to 0.28, giving
            // opacity 0.5 and scale 0.725.
            const double s = u * u * (3 - 2 * u);
            return {a.opacity + (b.opacity - a.opacity) * s, a.scale + (b.scale - a.scale) * s};
        }
    }
    return {0, 0.45};
}

SparkLook sparkAt(const Spark& spark, double now, bool reduceMotion) {
    if (reduceMotion) return {0.7, 1};
    // fmod keeps the sign of its input, so the period is added and wrapped again: -1 with period
    // 2.6 becomes 1.6.
    const double phase = std::fmod(std::fmod(now - spark.delay, spark.period) + spark.period, spark.period) / spark.period;
    return sparkAtPhase(phase);
}

double barHeight(int index, double t, double level, bool reduceMotion) {
    if (reduceMotion) {
        static constexpr double fixed[] = {7, 13, 10, 15};
        return fixed[std::clamp(index, 0, 3)];
    }
    double c = 0.15;
    // Converts the level to decibels and maps -55 to -5 onto 0 to 1, with a floor of 0.15. Level
    // 0.1 is -20 dB, so 0.7. Zero, negative and NaN levels keep the floor.
    if (!std::isnan(level) && level > 0) c = std::clamp((20 * std::log10(std::max(level, 1e-7)) + 55) / 50, 0.15, 1.0);
    // Swings between 0.1 and 1, each bar 1.5 radians ahead of the one before.
    const double wave = 0.55 + 0.45 * std::sin(1.5 * index + 8.984954989266807 * t);
    return std::min(5 + 11 * c * wave, 16.0);
}

double spinnerAngle(double secondsShown) { return std::fmod(std::max(0.0, secondsShown), 1.8) / 1.8 * 360.0; }

}  // namespace orvelle::notch::NotchEffects

/*
 * Checks the light and meter formulas against hand-computed values at keyframes, limits and wrap
 * points. Tolerances are used where sampling or floating-point rounding keeps a result from being
 * exact.
 */
#include "notch/NotchEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvelle;
using namespace orvelle::notch;
using namespace orvelle::notch::NotchEffects;

TEST(NotchEffects, MeterBars) {
    // Quiet levels keep the low swing (loudness 0.15): between 5.2 and 6.65.
    for (const double level : {0.0, -1.0, 0.001, std::numeric_limits<double>::quiet_NaN()}) {
        for (double t = 0; t < 1; t += 0.05) {
            const double h = barHeight(2, t, level, false);
            // The floor of 0.15 gives 5 + 11 * 0.15 * 0.1 = 5.165 at the bottom and 6.65 at the
            // top. Level 0.001 is -60 dB, so it lands on the floor too.
            EXPECT_GE(h, 5.16);
            EXPECT_LE(h, 6.66);
        }
    }
    // Two seconds span more than two full swings of about 0.7 s, so sampling comes close to both
    // extremes, 6.1 and 16.
    double low = 99, high = 0;
    for (double t = 0; t < 2; t += 0.01) {
        low = std::min(low, barHeight(0, t, 1, false));
        high = std::max(high, barHeight(0, t, 1, false));
    }
    EXPECT_NEAR(low, 6.1, 0.05);
    EXPECT_NEAR(high, 16, 0.01);
    EXPECT_LE(high, 16);
    const double fixed[] = {7, 13, 10, 15};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(barHeight(i, 3.3, 0.7, true), fixed[i]);
}

TEST(NotchEffects, SparkKeyframes) {
    struct Case {
        double phase, opacity, scale;
    } cases[] = {{0, 0, 0.45}, {0.28, 1, 1}, {0.58, 0.78, 0.94}, {1, 0, 0.45}};
    for (const auto& c : cases) {
        const auto look = sparkAtPhase(c.phase);
        EXPECT_NEAR(look.opacity, c.opacity, 1e-12) << c.phase;
        EXPECT_NEAR(look.scale, c.scale, 1e-12) << c.phase;
    }
    // The phase follows absolute time, also before the delay.
    const auto& first = sparks[0];
    // This time lies 0.72 of a period before the delay, which wraps to phase 0.28, the brightest
    // key.
    EXPECT_NEAR(sparkAt(first, first.delay - first.period + 0.28 * first.period, false).opacity, 1, 1e-9);
    EXPECT_EQ(sparkAt(first, 123, true).opacity, 0.7);
}

TEST(NotchEffects, GlowShapesAndWaves) {
    auto f = flare(200, 0, {}, 0);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_DOUBLE_EQ(f[0].width, 116);
    EXPECT_DOUBLE_EQ(f[0].opacity, 0.6);
    EXPECT_DOUBLE_EQ(beam(200, 1, {}, 0)[0].width, 160);
    const auto edge = litEdge(1);
    EXPECT_DOUBLE_EQ(edge.opacity, 1);
    EXPECT_DOUBLE_EQ(edge.shadowRadius[2], 14);
    // One wave starting at 10 with full strength: at birth it is 45 wide with opacity 0.75, and
    // 0.9 s later the beam's copy has reached the full width and faded out.
    const std::vector<NotchVoice::Wave> waves{{10, 1}};
    f = flare(100, 0, waves, 10);
    EXPECT_DOUBLE_EQ(f[1].width, 45);
    EXPECT_DOUBLE_EQ(f[1].opacity, 0.75);
    const auto b = beam(100, 0, waves, 10.9);
    EXPECT_NEAR(b[1].width, 100, 1e-9);
    EXPECT_NEAR(b[1].opacity, 0, 1e-9);
}

TEST(NotchEffects, SpinnerTurnsOnceEvery1_8Seconds) {
    EXPECT_DOUBLE_EQ(spinnerAngle(0.9), 180);
    EXPECT_NEAR(spinnerAngle(1.8), 0, 1e-9);
    // 2.25 s is one turn plus 0.45 s, a quarter turn.
    EXPECT_NEAR(spinnerAngle(2.25), 90, 1e-9);
}

/*
 * Feeds made-up levels at made-up frame times to the voice and reads the result back through its
 * accessors. Time comes from the arguments alone, so nothing here waits. A voice's first sample
 * only sets its time, so the tests that expect a reaction send one sample ahead of those they
 * judge.
 */
#include "notch/NotchVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvelle;
using namespace orvelle::notch;

namespace {

// The level whose loudness is `v`.
double levelFor(double v) { return std::pow(10.0, (v * 50 - 55) / 20); }

TEST(NotchVoice, Loudness) {
    struct Case {
        // Full scale, 1, is 0 dBFS: (0 + 55) / 50 = 1.1, which must be clamped to 1. The level
        // 0.0017782794 is −55 dBFS, the bottom of the range.
        double level, loudness;
    } cases[] = {
        {0, 0}, {-1, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {1, 1}, {0.0017782794, 0}, {levelFor(0.5), 0.5},
    };
    for (const auto& c : cases) EXPECT_NEAR(NotchVoice::loudness(c.level), c.loudness, 1e-6) << c.level;
}

TEST(NotchVoice, FirstSampleOnlyRecordsTimeAndNonAdvancingTimesChangeNothing) {
    NotchVoice voice;
    voice.ingest(1, 100);
    EXPECT_EQ(voice.live().last, 100);
    EXPECT_EQ(voice.glow(), 0);
    EXPECT_TRUE(voice.snapshotWaves().empty());
    voice.ingest(1, 100.05);
    const auto before = voice.live();
    voice.ingest(1, 100.05);
    voice.ingest(1, 100.0);
    const auto after = voice.live();
    EXPECT_EQ(after.activity, before.activity);
    EXPECT_EQ(after.envelope, before.envelope);
    // A time that goes backwards leaves activity and envelope alone but is still recorded, so the
    // next step is measured from it.
    EXPECT_EQ(after.last, 100.0);
}

TEST(NotchVoice, LongGapsCountAsATenthOfASecond) {
    NotchVoice a, b;
    a.ingest(1, 10);
    a.ingest(1, 15);
    b.ingest(1, 10);
    b.ingest(1, 10.1);
    // One voice sees a gap of 5 s and the other 0.1 s; equal results mean the longer step was cut
    // to 0.1 s.
    EXPECT_NEAR(a.live().activity, b.live().activity, 1e-9);
    EXPECT_NEAR(a.live().envelope, b.live().envelope, 1e-9);
    EXPECT_GT(a.live().activity, 0);
}

TEST(NotchVoice, GateHysteresis) {
    NotchVoice voice;
    double t = 1;
    voice.ingest(levelFor(0.41), t);
    voice.ingest(levelFor(0.41), t += 0.02);
    EXPECT_FALSE(voice.live().isSpeaking);
    voice.ingest(levelFor(0.42), t += 0.02);
    EXPECT_TRUE(voice.live().isSpeaking);
    voice.ingest(levelFor(0.3), t += 0.02);
    EXPECT_TRUE(voice.live().isSpeaking);
    const double loud = t;
    // 0.29 holds the gate for 0.35 s after the last sample of at least 0.3, activity still rising.
    double activity = voice.live().activity;
    // The last sample here falls about 0.34 s after the loud one, inside the hold; the one after
    // the loop, at about 0.36 s, is past 0.35 s and closes the gate.
    while (t - loud < 0.34) {
        voice.ingest(levelFor(0.29), t += 0.02);
        EXPECT_TRUE(voice.live().isSpeaking);
        EXPECT_GT(voice.live().activity, activity);
        activity = voice.live().activity;
    }
    voice.ingest(levelFor(0.29), t += 0.02);
    EXPECT_FALSE(voice.live().isSpeaking);
}

TEST(NotchVoice, SpeechRaisesGlowAndEmitsWavesThatExpire) {
    NotchVoice voice;
    double t = 1;
    voice.ingest(1, t);
    std::size_t most = 0;
    for (int i = 0; i < 60; ++i) {
        voice.ingest(1, t += 1.0 / 60);
        // Waves expire during the run, so the peak count is kept rather than the final one.
        most = std::max(most, voice.snapshotWaves().size());
    }
    EXPECT_GT(voice.glow(), 0.9);
    EXPECT_GE(most, 1u);
    const auto waves = voice.snapshotWaves();
    for (std::size_t i = 1; i < waves.size(); ++i) EXPECT_GE(waves[i].start - waves[i - 1].start, 0.11 - 1e-9);
    // Levelled off: no new waves; silence closes the gate, never emits, and old waves go after 0.9 s.
    for (int i = 0; i < 120; ++i) voice.ingest(0, t += 1.0 / 60);
    EXPECT_TRUE(voice.snapshotWaves().empty());
    EXPECT_LT(voice.glow(), 0.05);
    EXPECT_FALSE(voice.live().isSpeaking);
}

}  // namespace

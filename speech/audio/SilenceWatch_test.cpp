/*
 * Drives three level watchers with hand-made instants and levels, so deadlines are tested without
 * waiting. Times fall just before, on and after a deadline.
 */
#include "speech/audio/DeadAir.h"
#include "speech/audio/SilenceWatch.h"
#include "speech/audio/WakeCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvelle::speech {
namespace {

const Instant t0{};
Instant at(double seconds) { return t0 + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)); }
const double silence = cueSoundThreshold;  // exactly the threshold is still silence
// The next double above the threshold: with silence exactly on it, isSound() must compare with >
// and not >=.
const double sound = std::nextafter(cueSoundThreshold, 1.0);

TEST(SoundWatchers, ThresholdIsAMagnitudeAbove32) {
    EXPECT_DOUBLE_EQ(cueSoundThreshold, 0.0009765923032319102);
    EXPECT_FALSE(isSound(silence));
    EXPECT_TRUE(isSound(sound));
}

TEST(SoundWatchers, SilenceWatch) {
    SilenceWatch unarmed;
    EXPECT_FALSE(unarmed.check(at(100), silence));

    SilenceWatch watch;
    watch.grace = 2.0;
    watch.openedAt = t0;
    EXPECT_FALSE(watch.check(at(1.999), silence));
    EXPECT_TRUE(watch.check(at(2.0), silence));
    EXPECT_TRUE(watch.check(at(3.0), silence));

    // The sound at 1 s ends the watch, so silence at 5 s stays unreported although it is well past
    // the 2 s grace.
    watch.openedAt = t0;
    EXPECT_FALSE(watch.check(at(1.0), sound));
    EXPECT_FALSE(watch.check(at(5.0), silence));
    EXPECT_TRUE(watch.heardAnything);
}

TEST(SoundWatchers, WakeCheckAnswersOncePerStart) {
    WakeCheck check;
    EXPECT_FALSE(check.check(at(10), silence));
    check.start(t0, 0.4);
    EXPECT_FALSE(check.check(at(0.399), silence));
    EXPECT_TRUE(check.check(at(0.4), silence));
    // The missed deadline was already told at 0.4 s, whereas SilenceWatch keeps answering true.
    EXPECT_FALSE(check.check(at(0.5), silence));

    check.start(t0, 0.4);
    EXPECT_FALSE(check.check(at(0.25), sound));
    EXPECT_NEAR(*check.timeToFirstSound, 0.25, 1e-9);
    EXPECT_FALSE(check.check(at(1.0), silence));

    // A restart must forget the earlier first sound; the deadline now falls at 2.4 s.
    check.start(at(2), 0.4);
    EXPECT_FALSE(check.timeToFirstSound);
    EXPECT_TRUE(check.check(at(2.5), silence));
}

TEST(SoundWatchers, DeadAir) {
    // Without a sound first, silence does not count, however long it lasts.
    DeadAir never;
    EXPECT_FALSE(never.check(at(1), silence));
    EXPECT_FALSE(never.check(at(100), silence));

    DeadAir air;
    air.grace = 4.0;
    EXPECT_FALSE(air.check(at(0), sound));
    EXPECT_FALSE(air.check(at(1), silence));  // the silence starts here
    EXPECT_FALSE(air.check(at(4.999), silence));
    EXPECT_TRUE(air.check(at(5), silence));
    EXPECT_TRUE(air.check(at(6), silence));

    EXPECT_FALSE(air.check(at(7), sound));  // sound restarts the count
    // The count starts at this silence, not at the sound before it: 11.9 is 3.9 s in, 12 is 4 s.
    EXPECT_FALSE(air.check(at(8), silence));
    EXPECT_FALSE(air.check(at(11.9), silence));
    EXPECT_TRUE(air.check(at(12), silence));
}

}  // namespace
}  // namespace orvelle::speech

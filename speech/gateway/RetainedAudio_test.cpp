/*
 * Checks the expiry rule of the audio store with a clock that moves only when told to, so the edge
 * of the ttl can be hit exactly. One test covers replacement, the boundary and the one-time
 * notice, the other the two ways of emptying the store.
 */
#include "speech/gateway/RetainedAudio.h"

#include "testing/ManualClock.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::speech;
using namespace std::chrono_literals;

namespace {
QList<QByteArray> chunks(int n) { return QList<QByteArray>(n, QByteArray(3200, 'a')); }
}

TEST(RetainedAudio, KeepsTheLatestUtteranceUntilItsTimeIsStrictlyPast) {
    orvelle::testing::ManualClock clock;
    RetainedAudio store(60s, clock);
    store.store("A", chunks(2));
    store.store("B", chunks(5));
    store.store("C", {});  // an empty list keeps what is held
    auto held = store.heldUtterance();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->utteranceID, "B");
    // Five chunks of 3200 bytes are 16000 bytes, and 16000 / 32000 is 0.5 s.
    EXPECT_DOUBLE_EQ(held->duration(), 0.5);
    EXPECT_FALSE(store.takeExpiredNotice());  // a replaced utterance raises no notice

    clock.advance(60s);
    EXPECT_TRUE(store.heldUtterance());  // exactly the ttl still reads
    clock.advance(1ms);
    EXPECT_FALSE(store.heldUtterance());
    // The read above already expired "B"; an empty take leaves the notice pending.
    EXPECT_FALSE(store.take());
    EXPECT_TRUE(store.takeExpiredNotice());
    EXPECT_FALSE(store.takeExpiredNotice());
}

TEST(RetainedAudio, TakeEmptiesAndClearRaisesNoNotice) {
    orvelle::testing::ManualClock clock;
    RetainedAudio store(10s, clock);
    store.store("A", chunks(1));
    EXPECT_EQ(store.take(), (RetainedAudio::Held{"A", chunks(1)}));
    EXPECT_FALSE(store.heldUtterance());

    store.store("B", chunks(1));
    clock.advance(11s);
    store.clear();  // stale, but cleared without the expiry rule
    // This call runs the expiry rule too, but finds nothing held.
    EXPECT_FALSE(store.takeExpiredNotice());
}

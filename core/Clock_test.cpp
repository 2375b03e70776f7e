#include "core/Clock.h"
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using orvelle::SystemClock;

TEST(SystemClock, ContinuousNowAdvances) {
    SystemClock clock;
    const auto a = clock.now();
    orvelle::testing::spinFor(20ms);
    EXPECT_GE(clock.now() - a, 15ms);
}

TEST(SystemClock, OneShotFiresOnceAndCancelledTimerDoesNot) {
    SystemClock clock;
    QObject owner;
    int fired = 0, cancelledFired = 0;
    auto h = clock.after(10ms, &owner, [&] { ++fired; });
    auto c = clock.after(10ms, &owner, [&] { ++cancelledFired; });
    c.cancel();
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return fired == 1; }, 2s));
    orvelle::testing::spinFor(50ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelledFired, 0);
    EXPECT_FALSE(h.active());
}

TEST(SystemClock, RepeatingTimerStopsWhenItsOwnerIsDestroyed) {
    SystemClock clock;
    int ticks = 0;
    auto owner = std::make_unique<QObject>();
    auto h = clock.every(5ms, owner.get(), [&] { ++ticks; });
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return ticks >= 2; }, 2s));
    owner.reset();
    const int seen = ticks;
    orvelle::testing::spinFor(50ms);
    EXPECT_EQ(ticks, seen);
}

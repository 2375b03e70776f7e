/*
 * Pins down the firing rules of ManualClock: order, the time a callback sees, cancellation,
 * repetition and the wall clock. Each test schedules callbacks that write into locals and then
 * calls advance(), which runs them synchronously, so the checks after it need no waiting. Handles
 * are kept in variables because a dropped handle cancels its timer.
 */
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>

using namespace std::chrono_literals;
using orvelle::TimerHandle;
using orvelle::testing::ManualClock;

TEST(ManualClock, FiresDueTimersInTimeOrderThenSchedulingOrder) {
    ManualClock clock;
    QObject owner;
    std::string order;
    // Scheduled first but due last of the four that fire, so scheduling order alone would give the
    // wrong string.
    auto c = clock.after(300ms, &owner, [&] { order += "c"; });
    auto a = clock.after(100ms, &owner, [&] { order += "a"; });
    auto b1 = clock.after(200ms, &owner, [&] { order += "b1"; });
    auto b2 = clock.after(200ms, &owner, [&] { order += "b2"; });
    auto late = clock.after(1s, &owner, [&] { order += "late"; });

    clock.advance(300ms);
    EXPECT_EQ(order, "ab1b2c");
    EXPECT_TRUE(late.active());
    EXPECT_FALSE(a.active());
}

TEST(ManualClock, CallbackSeesItsOwnDueTimeAndNestedTimersFireWithinTheSameAdvance) {
    ManualClock clock;
    QObject owner;
    const auto start = clock.now();
    std::vector<std::chrono::milliseconds> seen;
    // Declared outside the callback, since a handle local to it would cancel the inner timer on
    // return.
    TimerHandle inner;
    auto outer = clock.after(100ms, &owner, [&] {
        seen.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start));
        // Due at 100 ms + 50 ms = 150 ms, inside the 1 s step, so the same advance() picks it up.
        inner = clock.after(50ms, &owner, [&] {
            seen.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start));
        });
    });
    clock.advance(1s);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 100ms);
    EXPECT_EQ(seen[1], 150ms);
    EXPECT_EQ(clock.now() - start, 1s);
}

TEST(ManualClock, CancelledAndDroppedHandlesAndDeadOwnersNeverFire) {
    ManualClock clock;
    int fired = 0;
    QObject owner;
    auto cancelled = clock.after(10ms, &owner, [&] { ++fired; });
    cancelled.cancel();
    { auto dropped = clock.after(10ms, &owner, [&] { ++fired; }); }
    auto gone = std::make_unique<QObject>();
    auto orphan = clock.after(10ms, gone.get(), [&] { ++fired; });
    // The timer stays queued at this point; advance() takes it out and skips the call because its
    // context is gone.
    gone.reset();
    clock.advance(1s);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(ManualClock, RepeatingTimerFiresEachIntervalAndStopsWhenCancelledFromItsCallback) {
    ManualClock clock;
    QObject owner;
    int ticks = 0;
    TimerHandle h;
    h = clock.every(2s, &owner, [&] {
        if (++ticks == 3) h.cancel();
    });
    // Covers the ticks at 2 s and 4 s. The third, at 6 s, cancels the timer during the next
    // advance().
    clock.advance(5s);
    EXPECT_EQ(ticks, 2);
    clock.advance(10s);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(h.active());
}

TEST(ManualClock, WallClockMovesWithTheContinuousClock) {
    ManualClock clock;
    const QDateTime fixed = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    clock.setWallNow(fixed);
    clock.advance(90s);
    EXPECT_EQ(clock.wallNow(), fixed.addSecs(90));
}

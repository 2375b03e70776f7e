/*
 * Checks real timers, and handle reassignment on the manual clock as well. Waiting for an event
 * stops as soon as it happens, under a generous limit, while checking that nothing more happens
 * spins for a fixed time. Handles are kept in variables because destroying one cancels its timer.
 * The last test runs timers on a worker thread and cancels them from the test thread.
 */
#include "core/Clock.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using orvelle::SystemClock;

TEST(SystemClock, ContinuousNowAdvances) {
    SystemClock clock;
    const auto a = clock.now();
    orvelle::testing::spinFor(20ms);
    // Only a lower bound, with 5 ms of slack, because a busy machine may take longer than the 20
    // ms asked for.
    EXPECT_GE(clock.now() - a, 15ms);
}

TEST(SystemClock, OneShotFiresOnceAndCancelledTimerDoesNot) {
    SystemClock clock;
    QObject owner;
    int fired = 0, cancelledFired = 0;
    auto h = clock.after(10ms, &owner, [&] { ++fired; });
    // Due at the same time as the first timer, so it would have fired by the end of the test if
    // cancel() had not stopped it.
    auto c = clock.after(10ms, &owner, [&] { ++cancelledFired; });
    c.cancel();
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return fired == 1; }, 2s));
    // Room for about five more 10 ms periods, in case the one-shot repeated.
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
    // The handle was not cancelled; the owner's destruction raised the flag that active() reads.
    EXPECT_FALSE(h.active());
    const int seen = ticks;
    orvelle::testing::spinFor(50ms);
    EXPECT_EQ(ticks, seen);
}

TEST(TimerHandle, ReassigningAHandleCancelsTheTimerItHeld) {
    // Once on the manual clock (deterministic), once on the real one.
    orvelle::testing::ManualClock manual;
    QObject owner;
    QStringList fired;
    orvelle::TimerHandle h = manual.after(1s, &owner, [&] { fired << "first"; });
    // The new timer is scheduled first, and then the assignment cancels the old one. Advancing 5
    // seconds passes both due times, so only that cancellation keeps "first" out.
    h = manual.after(2s, &owner, [&] { fired << "second"; });
    manual.advance(5s);
    EXPECT_EQ(fired, QStringList{"second"});

    SystemClock real;
    fired.clear();
    h = real.after(1ms, &owner, [&] { fired << "first"; });
    // No event loop runs between these two assignments, so "first" cannot fire before it is
    // replaced.
    h = real.after(20ms, &owner, [&] { fired << "second"; });
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !fired.isEmpty(); }, 5s));
    EXPECT_EQ(fired, QStringList{"second"});
}

TEST(SystemClock, TimersOfAnotherThreadRunThereAndAreCancelledFromHereWithoutTouchingThem) {
    QThread worker;
    worker.start();
    auto context = std::make_unique<QObject>();
    context->moveToThread(&worker);
    // Collects log messages so that the end of the test can look for Qt's warnings about timers
    // touched from another thread.
    orvelle::testing::LogCapture log;
    SystemClock clock;
    // Atomic because the callbacks write on the worker while this thread reads.
    std::atomic<int> ran{0};
    std::atomic<QThread*> ranOn{nullptr};
    auto h = clock.after(1ms, context.get(), [&] {
        ranOn = QThread::currentThread();
        ++ran;
    });
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return ran.load() == 1; }, 5s));
    EXPECT_EQ(ranOn.load(), &worker);

    // Cancelled from this thread while the timer runs on the worker, many times over.
    std::atomic<int> late{0};
    for (int i = 0; i < 200; ++i) {
        const int before = late.load();
        auto repeating = clock.every(1ms, context.get(), [&] { ++late; });
        // Every tenth one has surely started ticking on the worker; the others may not have yet.
        if (i % 10 == 0) {
            ASSERT_TRUE(orvelle::testing::waitUntil([&] { return late.load() > before; }, 5s));
        }
        repeating.cancel();
    }
    const int afterCancel = late.load();
    auto last = clock.after(1ms, context.get(), [&] { ++ran; });
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return ran.load() == 2; }, 5s));  // the worker drained its queue
    EXPECT_EQ(late.load(), afterCancel);
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.message.contains("another thread")) << line.message.toStdString();

    // Timers are cancelled while their thread still runs, which deletes them there.
    h.cancel();
    last.cancel();
    // The context is destroyed on its own thread, and the blocking call makes sure it is gone
    // before the worker's event loop is told to quit.
    QMetaObject::invokeMethod(context.get(), [&] { context.reset(); }, Qt::BlockingQueuedConnection);
    worker.quit();
    // A QThread must have finished before its object is destroyed.
    worker.wait();
}

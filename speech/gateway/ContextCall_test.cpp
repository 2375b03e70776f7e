#include "speech/gateway/ContextCall.h"
#include "speech/gateway/StreamTimers.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace orvelle;
using namespace orvelle::speech;
using namespace orvelle::speech::gateway;
using namespace std::chrono_literals;
using orvelle::testing::waitUntil;

namespace {

// A loop thread that the test tears down the way a session's owner does: stop, join, destroy.
struct Loop {
    std::optional<asio::io_context> io{std::in_place, 1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io->get_executor()};
    std::thread thread{[this] { io->run(); }};

    ~Loop() { tearDown(); }
    void tearDown() {
        if (!io) return;
        work.reset();
        io->stop();
        thread.join();
        io.reset();
    }
};

}  // namespace

TEST(ContextCallTest, ATornDownLoopDropsItsWaitingTasksAndCancelsTheirWork) {
    QObject context;
    orvelle::testing::ManualClock clock;
    speech::gateway::StreamTimers timers(clock, &context);
    speech::gateway::ContextCall<bool>::Done heldDone;
    bool started = false;

    auto sleeperAlive = std::make_shared<int>();
    auto waiterAlive = std::make_shared<int>();
    const std::weak_ptr<int> sleeper = sleeperAlive, waiter = waiterAlive;
    bool resumed = false;

    speech::gateway::TaskSignal sleeping, waiting;
    {
        Loop loop;
        // One task sleeps on the clock; the other waits on work whose result the test holds back.
        sleeping = speech::gateway::spawnTask(loop.io->get_executor(),
                             [](StreamTimers t, std::shared_ptr<int>, bool& resumed) -> awaitable<void> {
                                 co_await t.sleep(1s);
                                 resumed = true;
                             }(timers, std::move(sleeperAlive), resumed));
        speech::gateway::ContextCall<bool>::Start start = [&](ContextCall<bool>::Done done) {
            heldDone = std::move(done);
            started = true;
            return std::function<void()>();
        };
        waiting = speech::gateway::spawnTask(loop.io->get_executor(),
                            [](QObject* c, ContextCall<bool>::Start s, std::shared_ptr<int>, bool& resumed) -> awaitable<void> {
                                co_await ContextCall<bool>::run(c, std::move(s));
                                resumed = true;
                            }(&context, std::move(start), std::move(waiterAlive), resumed));
        ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1 && started; }));
        loop.tearDown();

        // Both tasks went with the loop, even while their cancellation signals are still held.
        EXPECT_TRUE(sleeper.expired());
        EXPECT_TRUE(waiter.expired());
    }
    sleeping.reset();
    waiting.reset();

    // The clock's timer is cancelled on its own thread; a result that comes after the loop reaches nothing.
    EXPECT_TRUE(waitUntil([&] { return clock.pendingCount() == 0; }));
    heldDone(true);
    heldDone = nullptr;
    clock.advance(2s);
    orvelle::testing::spinFor(20ms);
    EXPECT_FALSE(resumed);
}

TEST(ContextCallTest, WorkWhoseContextIsGoneBeforeItsCancelArrivesGoesWithTheContext) {
    auto context = std::make_unique<QObject>();
    auto workAlive = std::make_shared<int>();
    const std::weak_ptr<int> work = workAlive;
    bool started = false;
    // The work holds `done`, as a timer or a pending token read does.
    speech::gateway::ContextCall<bool>::Start start = [&started, workAlive = std::move(workAlive)](ContextCall<bool>::Done done) {
        started = true;
        return std::function<void()>([done, workAlive] {});
    };

    Loop loop;
    speech::gateway::TaskSignal task = speech::gateway::spawnTask(loop.io->get_executor(), [](QObject* c, ContextCall<bool>::Start s) -> awaitable<void> {
        co_await ContextCall<bool>::run(c, std::move(s));
    }(context.get(), std::move(start)));
    ASSERT_TRUE(waitUntil([&] { return started; }));

    // The cancel is handed to the context's thread, which ends the context before it gets there.
    std::promise<void> cancelled;
    asio::post(*loop.io, [&] {
        speech::gateway::cancelTask(task);
        cancelled.set_value();
    });
    ASSERT_EQ(cancelled.get_future().wait_for(10s), std::future_status::ready);
    context.reset();
    EXPECT_TRUE(work.expired());
}

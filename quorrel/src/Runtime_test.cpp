/*
 * Checks the thread pool, launch and Pending against real threads. Tests hold tasks at a gate,
 * gather what the completions deliver together with the delivering thread, and then assert on
 * number, order and thread identity. The helper waits made from the test thread give up after ten
 * seconds, so a missing delivery shows up as a failed assertion.
 */
#include "Runtime.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>
#include <vector>

namespace quorrel::detail {
namespace {

using namespace std::chrono_literals;

// A gate that tasks wait at until the test opens it, and a count of the tasks that reached it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::vector<int> arrived;

    void pass(int id) {
        std::unique_lock lock(mutex);
        // Recorded under the lock and before the wait, so with a single pool thread this list is
        // the order in which tasks started.
        arrived.push_back(id);
        cv.notify_all();
        // The gate stays open once released, so tasks that start later pass without blocking.
        cv.wait(lock, [&] { return open; });
    }
    bool waitForArrivals(std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return arrived.size() >= n; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

template <class T>
struct Outcomes {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<QUORResult<T>> results;
    std::vector<std::thread::id> threads;

    QUORCompletion<T> completion() {
        // Captures a pointer to this object, which must therefore outlive the last delivery.
        return [this](QUORResult<T> r) {
            std::lock_guard lock(mutex);
            results.push_back(std::move(r));
            // Both vectors grow under one lock, so index i names the same delivery in each.
            threads.push_back(std::this_thread::get_id());
            cv.notify_all();
        };
    }
    bool waitFor(std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return results.size() >= n; });
    }
};

TEST(Runtime, ABurstOfOperationsSharesABoundedPool) {
    auto runtime = std::make_shared<Runtime>(3);
    Gate gate;
    Outcomes<int> outcomes;
    constexpr int burst = 40;
    for (int i = 0; i < burst; ++i)
        launch<int>(runtime, outcomes.completion(), [&gate, i] {
            gate.pass(i);
            return i;
        });
    // Three run; the rest wait their turn instead of getting threads of their own.
    ASSERT_TRUE(gate.waitForArrivals(3));
    EXPECT_EQ(runtime->threadCount(), 3u);
    gate.release();
    ASSERT_TRUE(outcomes.waitFor(burst));
    EXPECT_EQ(runtime->threadCount(), 3u);
    std::set<int> values;
    // value() throws for a failed result, so a cancelled operation fails the test here; 40
    // distinct values show that no task ran in place of another.
    for (auto& r : outcomes.results) values.insert(r.value());
    EXPECT_EQ(values.size(), std::size_t(burst));
    for (auto id : outcomes.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(Runtime, OperationsStartInTheOrderTheyWereMade) {
    auto runtime = std::make_shared<Runtime>(1);
    Gate gate;
    Outcomes<int> outcomes;
    for (int i = 0; i < 10; ++i)
        launch<int>(runtime, outcomes.completion(), [&gate, i] {
            gate.pass(i);
            return i;
        });
    gate.release();
    ASSERT_TRUE(outcomes.waitFor(10));
    EXPECT_EQ(gate.arrived, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Runtime, ShutdownCompletesRunningAndQueuedOperationsAsCancelled) {
    auto runtime = std::make_shared<Runtime>(1);
    Outcomes<int> outcomes;
    std::promise<void> running;
    // Nothing resolves this one, so only the shutdown can end its wait.
    auto never = std::make_shared<Pending<int>>(runtime);
    launch<int>(runtime, outcomes.completion(), [&running, never] {
        running.set_value();
        return never->wait();
    });
    for (int i = 0; i < 3; ++i) launch<int>(runtime, outcomes.completion(), [] { return 1; });
    // Makes sure the first operation occupies the single thread, so that shutdown meets one
    // running and three queued operations.
    running.get_future().wait();
    runtime->shutdown();
    ASSERT_TRUE(outcomes.waitFor(4));
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_FALSE(outcomes.results[i]);
        EXPECT_EQ(outcomes.results[i].error().kind, QUORError::Kind::Cancelled);
        EXPECT_NE(outcomes.threads[i], std::this_thread::get_id());
    }
    // After shutdown, an operation is refused at once, on the caller's thread.
    launch<int>(runtime, outcomes.completion(), [] { return 1; });
    // No wait is needed: the refusal is delivered before launch returns.
    ASSERT_EQ(outcomes.results.size(), 5u);
    EXPECT_EQ(outcomes.results[4].error().kind, QUORError::Kind::Cancelled);
    EXPECT_EQ(outcomes.threads[4], std::this_thread::get_id());
}

TEST(Runtime, ACompletionMayShutItsOwnRuntimeDown) {
    auto runtime = std::make_shared<Runtime>(2);
    std::promise<void> finished;
    // The completion runs on a pool thread, which cannot join itself; shutdown has to detach it
    // and still return.
    launch<int>(runtime, [&](QUORResult<int>) {
        runtime->shutdown();
        finished.set_value();
    }, [] { return 1; });
    ASSERT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(runtime->threadCount(), 0u);
}

TEST(Runtime, ContinuationsRunOnceTheResultIsThere) {
    auto runtime = std::make_shared<Runtime>();
    Pending<int> pending(runtime);
    std::vector<int> seen;
    // Calling wait() inside the continuation works because resolve sets the result and drops the
    // runtime's lock before it runs continuations.
    pending.whenDone([&] { seen.push_back(pending.wait()); });
    EXPECT_TRUE(seen.empty());
    pending.resolve(7);
    pending.resolve(8);  // ignored
    pending.whenDone([&] { seen.push_back(pending.wait() + 1); });
    // The second entry is 7 + 1; had the later resolve(8) been accepted it would be 9.
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
}

}  // namespace
}  // namespace quorrel::detail

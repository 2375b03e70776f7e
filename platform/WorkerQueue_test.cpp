#include "platform/WorkerQueue.h"

#include "testing/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace orvelle::platform;
using orvelle::testing::waitUntil;

// Work runs off this thread, in the order given, and each result comes back here, in that order.
TEST(WorkerQueue, RunsInOrderAsideAndAnswersOnTheOwnersThread) {
    WorkerQueue queue;
    std::vector<int> answers;
    std::vector<QThread*> ranOn, answeredOn;
    for (int i = 0; i < 5; ++i)
        queue.run(
            [i, &ranOn] {
                ranOn.push_back(QThread::currentThread());
                return i;
            },
            [&](int n) {
                answers.push_back(n);
                answeredOn.push_back(QThread::currentThread());
            });
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 5; }));
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 2, 3, 4}));
    for (QThread* t : ranOn) EXPECT_NE(t, QThread::currentThread());
    for (QThread* t : answeredOn) EXPECT_EQ(t, QThread::currentThread());
    EXPECT_FALSE(queue.busy());
}

// Work that hangs holds neither the queue's owner nor anyone waiting at the end: the queue goes at once,
// the work is told it was cancelled, what was queued behind it never runs, and no answer comes after.
TEST(WorkerQueue, GoesAtOnceWhileItsWorkHangsAndNothingComesBack) {
    std::promise<void> release;
    auto released = release.get_future().share();
    auto sawCancelled = std::make_shared<std::atomic<bool>>(false);
    auto ranSecond = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    bool answered = false;
    auto queue = std::make_unique<WorkerQueue>();
    queue->run(
        [released, sawCancelled, started] {
            *started = true;
            released.wait();
            *sawCancelled = WorkerQueue::cancelled();
            return 1;
        },
        [&](int) { answered = true; });
    queue->run([ranSecond] { return *ranSecond = true; }, [&](bool) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return started->load(); }));
    EXPECT_TRUE(queue->busy());

    QElapsedTimer destroying;
    destroying.start();
    queue.reset();
    EXPECT_LT(destroying.elapsed(), 100);
    EXPECT_FALSE(WorkerQueue::settle(std::chrono::milliseconds(50))) << "the hung work is still under way";

    release.set_value();
    EXPECT_TRUE(WorkerQueue::settle(std::chrono::seconds(10)));
    EXPECT_TRUE(*sawCancelled);
    orvelle::testing::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(answered);
    EXPECT_FALSE(*ranSecond);
}

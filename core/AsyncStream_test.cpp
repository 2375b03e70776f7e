/*
 * Drives AsyncStream through its three endings: the producer finishes, the consumer cancels, or
 * the consumer's context is destroyed. Deliveries are queued to the context's thread, so a test
 * has to turn the event loop before it can expect values, while cancelling or destroying the
 * context takes effect at once. Besides the values, the tests count termination calls and the
 * connections left on the context, which must return to their starting number.
 */
#include "core/AsyncStream.h"
#include "testing/EventLoop.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvelle;
using namespace std::chrono_literals;

TEST(AsyncStream, DeliversEveryValueInOrderFromAnotherThreadThenFinishesOnce) {
    auto stream = AsyncStream<int>::create();
    std::atomic<int> terminations{0};
    stream->setOnTermination([&] { ++terminations; });
    stream->yield(-1);  // buffered before anyone listens
    QObject consumer;
    std::vector<int> got;
    int finishes = 0;
    stream->consume(&consumer, [&](int v) {
        EXPECT_EQ(QThread::currentThread(), consumer.thread());
        got.push_back(v);
    }, [&] { ++finishes; });
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) stream->yield(i);
        stream->finish();
        // finish() marks the end under the lock before it returns, so this yield is refused even
        // if values are still waiting for the consumer.
        EXPECT_FALSE(stream->yield(5000));
    });
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return finishes == 1; }));
    producer.join();
    ASSERT_EQ(got.size(), 1001u);
    // Index i holds i - 1: got[0] is the buffered -1 and got[1000] is 999.
    for (int i = 0; i < 1001; ++i) ASSERT_EQ(got[std::size_t(i)], i - 1);
    // Gives a second finish call time to show itself.
    orvelle::testing::spinFor(20ms);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(terminations.load(), 1);
}

TEST(AsyncStream, ConsumerCancelStopsDeliveryAndTellsTheProducer) {
    auto stream = AsyncStream<QString>::create();
    int terminations = 0;
    stream->setOnTermination([&] { ++terminations; });
    QObject consumer;
    QStringList got;
    bool finished = false;
    stream->consume(&consumer, [&](QString v) {
        got << v;
        // Cancels from inside the delivery, which works because drain() calls out without the
        // lock. The cancel empties the buffer, so "c" is dropped, and the drain stops at its next
        // pass.
        if (v == "b") stream->cancel();
    }, [&] { finished = true; });
    stream->yield("a");
    stream->yield("b");
    stream->yield("c");
    orvelle::testing::spinFor(20ms);
    EXPECT_EQ(got, QStringList({"a", "b"}));
    EXPECT_FALSE(stream->yield("d"));
    // The finish callback reports the producer's end; a consumer that cancels doesn't get it.
    EXPECT_FALSE(finished);
    EXPECT_EQ(terminations, 1);
}

TEST(AsyncStream, ConsumerContextGoingAwayEndsTheStream) {
    auto stream = AsyncStream<int>::create();
    bool terminated = false;
    stream->setOnTermination([&] { terminated = true; });
    auto consumer = std::make_unique<QObject>();
    stream->consume(consumer.get(), [](int) {});
    // QObject emits destroyed from its destructor and the watch cancels the stream within that
    // call, so no event loop is needed before the checks.
    consumer.reset();
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(stream->yield(1));
}

TEST(AsyncStream, ContextDestroyedWhileAnotherThreadYieldsIsNeverReached) {
    // The producer posts deliveries while the consumer's context goes away on this thread; run under the
    // address sanitizer, a post to a freed context shows here.
    for (int round = 0; round < 200; ++round) {
        auto stream = AsyncStream<int>::create();
        auto consumer = std::make_unique<QObject>();
        std::atomic<bool> go{false};
        // A plain int suffices: deliveries run on this thread, the context's own.
        int got = 0;
        stream->consume(consumer.get(), [&](int) { ++got; });
        std::thread producer([&] {
            while (!go.load()) std::this_thread::yield();
            // Bounded, so that a delivery on this thread can catch up and return.
            for (int i = 0; i < 5000 && stream->yield(i); ++i) {
            }
        });
        go = true;
        // Odd rounds deliver while the producer may still be yielding; even rounds destroy the
        // context with any posted drain still unrun.
        if (round % 2) QCoreApplication::processEvents();
        consumer.reset();
        producer.join();
        EXPECT_TRUE(stream->isTerminated());
        // Destroying a QObject removes the events posted to it, so turning the loop now must not
        // change the count.
        const int seen = got;
        QCoreApplication::processEvents();
        EXPECT_EQ(got, seen);
    }
}

// A long-lived consumer runs many streams: each one's watch on the consumer ends with the stream, whether
// the producer finished it or the consumer cancelled it.
TEST(AsyncStream, EndedStreamsLeaveNoWatchOnTheirLongLivedContext) {
    // receivers() is protected in QObject, so a subclass is needed to count the connections to
    // destroyed.
    struct Context : QObject {
        int watches() const { return receivers(SIGNAL(destroyed(QObject*))); }
    } context;
    const int before = context.watches();
    int finishes = 0;
    for (int i = 0; i < 50; ++i) {
        auto finished = AsyncStream<int>::create();
        // The local pointer goes away at the end of the round; the queued drain holds the stream
        // until its end is delivered.
        finished->consume(&context, [](int) {}, [&] { ++finishes; });
        finished->yield(i);
        finished->finish();
        auto cancelled = AsyncStream<int>::create();
        cancelled->consume(&context, [](int) {});
        // Drops the watch at once, while the finished stream keeps its own until its drain runs,
        // hence the wait below.
        cancelled->cancel();
    }
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return finishes == 50; }));
    // drain() drops the watch before it calls the finish callback, so 50 finishes mean that those
    // 50 watches are gone.
    EXPECT_EQ(context.watches(), before);
}

// The finish callback is optional: without one the end still delivers nothing more than the values
// yielded, and the watch on the context goes all the same.
TEST(AsyncStream, EndsCleanlyWithOrWithoutAFinishCallback) {
    struct Context : QObject {
        int watches() const { return receivers(SIGNAL(destroyed(QObject*))); }
    };
    struct Case {
        const char* name;
        std::vector<int> values;
        bool hasFinishCallback;
    } cases[] = {
        {"one value, no finish callback", {7}, false},
        {"no value, no finish callback", {}, false},
        {"values, finish callback", {7, 8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context context;
        const int before = context.watches();
        auto stream = AsyncStream<int>::create();
        std::vector<int> got;
        int finishes = 0;
        // Left empty, it is the same as omitting the argument to consume().
        std::function<void()> onFinished;
        if (c.hasFinishCallback) onFinished = [&] { ++finishes; };
        // Posts a drain even with an empty buffer. The values and the end added below are picked
        // up by that one drain, so {7, 8} arrives as 7, 8 and then the finish.
        stream->consume(&context, [&](int v) { got.push_back(v); }, onFinished);
        for (int v : c.values) stream->yield(v);
        stream->finish();
        // The drain that reaches the end drops the watch, so the count shows the end even where no
        // callback reports it.
        EXPECT_TRUE(orvelle::testing::waitUntil([&] { return context.watches() == before; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(got, c.values);
        EXPECT_EQ(finishes, c.hasFinishCallback ? 1 : 0);
    }
}

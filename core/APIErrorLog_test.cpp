/*
 * Checks that reports reach the current sink unchanged, that none are kept for a later one, and
 * that the sink is called without the log's lock held. The tests install lambdas that write to
 * locals and read those back once record() returns, which works because the sink runs inside that
 * call. The sink is shared by the whole process, so the fixture removes it between tests.
 */
#include "core/APIErrorLog.h"
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace orvelle;

namespace {
const QDateTime kWhen = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
}

class APIErrorLogTest : public ::testing::Test {
protected:
    // The lambdas capture locals by reference, so a sink left installed would write into a
    // finished test's frame.
    void TearDown() override { APIErrorLog::setSink(nullptr); }
};

TEST_F(APIErrorLogTest, WithoutASinkNothingIsBuilt) {
    orvelle::testing::ManualClock clock;
    APIErrorLog::record("Control plane", "HTTP 500", "/v1/profile", clock.wallNow());  // no sink: dropped, no effect
    std::vector<APIErrorLog::Entry> seen;
    APIErrorLog::setSink([&](const APIErrorLog::Entry& e) { seen.push_back(e); });
    EXPECT_TRUE(seen.empty());  // no buffering of earlier reports

    APIErrorLog::record("Control plane", "HTTP 500", "/v1/profile", clock.wallNow());
    APIErrorLog::record("Control plane", "HTTP 500", "/v1/profile", clock.wallNow());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].source, "Control plane");
    EXPECT_EQ(seen[0].summary, "HTTP 500");
    EXPECT_EQ(seen[0].detail, "/v1/profile");
    EXPECT_EQ(seen[0].date, clock.wallNow());
    EXPECT_FALSE(seen[0].id.isNull());
    EXPECT_NE(seen[0].id, seen[1].id);

    APIErrorLog::setSink(nullptr);
    APIErrorLog::record("Gateway", "x", "y", clock.wallNow());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(APIErrorLogTest, SinkMayReportAgainOrReplaceItselfWithoutDeadlock) {
    std::vector<QString> first, second;
    APIErrorLog::setSink([&](const APIErrorLog::Entry& e) {
        first.push_back(e.summary);
        // Replaces the sink while it is running: record() holds its own pointer to this closure,
        // so it isn't destroyed mid-call, and the nested report below goes to the new sink.
        APIErrorLog::setSink([&](const APIErrorLog::Entry& inner) { second.push_back(inner.summary); });
        APIErrorLog::record("nested", "from the sink", "", kWhen);
    });
    APIErrorLog::record("a", "outer", "", kWhen);
    EXPECT_EQ(first, std::vector<QString>{"outer"});
    EXPECT_EQ(second, std::vector<QString>{"from the sink"});
}

TEST_F(APIErrorLogTest, ReportsFromManyThreadsAllArrive) {
    std::mutex m;
    int count = 0;
    APIErrorLog::setSink([&](const APIErrorLog::Entry&) {
        // The four reporter threads may be in the sink at once, so the plain counter needs its own
        // lock; 4 threads times 250 reports gives the 1000 expected below.
        std::lock_guard lock(m);
        ++count;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) APIErrorLog::record("s", "x", "d", kWhen);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(count, 1000);
}

/*
 * Drives a BrowserReturn on a hand-advanced clock and checks which outcome each wait gets.
 * Completions are queued, so a test acts, calls settle() to run them, and then reads Outcomes;
 * isWaiting() changes at once, without settle(). The handles stay in named variables because
 * dropping one cancels its wait. The last two tests build their own instances, one on the real
 * clock and two on separate manual clocks.
 */
#include "core/BrowserReturn.h"
#include "core/UrlText.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace std::chrono_literals;
using WaitError = BrowserReturn::WaitError;
using orvelle::SystemClock;

namespace {

// Collects how each wait ended, in the order the completions ran.
struct Outcomes {
    QObject context;
    std::vector<std::pair<QString, BrowserReturn::Result>> seen;
    // The completion keeps a pointer to this object, so an Outcomes must stay where it is while
    // waits are pending. The tests pass its own `context` along, so a completion still queued when
    // it dies is dropped.
    BrowserReturn::Completion record(const QString& name) {
        return [this, name](BrowserReturn::Result r) { seen.emplace_back(name, r); };
    }
    // Gives the first outcome under the name. An absent value means that no completion has run,
    // unlike a Result that holds an error.
    std::optional<BrowserReturn::Result> of(const QString& name) const {
        for (const auto& [n, r] : seen)
            if (n == name) return r;
        return std::nullopt;
    }
};

bool acceptsAll(const QString&) { return true; }
auto hostIs(const QString& host) {
    return [host](const QString& u) { return UrlText::scheme(u) == QLatin1String("orvelle") && UrlText::host(u) == host; };
}
// Runs what is already queued and does not wait for anything later, which is enough for posted
// completions.
void settle() { QCoreApplication::processEvents(); }

}  // namespace

class BrowserReturnTest : public ::testing::Test {
protected:
    // Declared before `rendezvous`, which holds a reference to it, and therefore destroyed after
    // it.
    orvelle::testing::ManualClock clock;
    BrowserReturn rendezvous{clock};
    Outcomes out;
};

TEST_F(BrowserReturnTest, DeliverWithoutWaitersGivesFalse) {
    EXPECT_FALSE(rendezvous.deliver(QString("orvelle://connected")));
    EXPECT_FALSE(rendezvous.isWaiting("connect"));
}

TEST_F(BrowserReturnTest, OldestAcceptingWaiterTakesTheUrlWhateverItsKind) {
    int newerAsked = 0;
    auto a = rendezvous.wait("sign-in", 600s, acceptsAll, &out.context, out.record("a"));
    // This predicate would accept the URL too, so only registration order decides the winner; the
    // counter shows whether it was asked.
    auto b = rendezvous.wait("connect", 600s, [&](const QString&) { ++newerAsked; return true; }, &out.context,
                             out.record("b"));
    EXPECT_TRUE(rendezvous.deliver(QString("orvelle://connected?x=1")));
    settle();
    // One outcome, not two: "b" is still registered and has nothing to report.
    ASSERT_EQ(out.seen.size(), 1u);
    EXPECT_EQ(out.of("a"), BrowserReturn::Result(QString("orvelle://connected?x=1")));
    EXPECT_EQ(newerAsked, 0);  // later predicates are not asked
    EXPECT_FALSE(rendezvous.isWaiting("sign-in"));
    EXPECT_TRUE(rendezvous.isWaiting("connect"));
}

TEST_F(BrowserReturnTest, PredicateDecidesAndUnacceptedUrlsAreDropped) {
    auto w = rendezvous.wait("connect", 600s, hostIs("connected"), &out.context, out.record("w"));
    // A refused URL leaves the wait registered, as the next delivery shows.
    EXPECT_FALSE(rendezvous.deliver(QString("orvelle://signed-in")));
    EXPECT_TRUE(rendezvous.deliver(QString("orvelle://connected")));
    settle();
    EXPECT_EQ(out.of("w"), BrowserReturn::Result(QString("orvelle://connected")));
    // A later wait never receives an earlier URL.
    auto late = rendezvous.wait("connect", 600s, acceptsAll, &out.context, out.record("late"));
    // Gives a URL kept from before the chance to arrive; deliver() stores none, so "late" stays
    // without an outcome.
    settle();
    EXPECT_FALSE(out.of("late").has_value());
}

TEST_F(BrowserReturnTest, ANewWaitOfTheSameKindReplacesTheOlderOnly) {
    auto other = rendezvous.wait("sign-in", 600s, acceptsAll, &out.context, out.record("other"));
    auto first = rendezvous.wait("connect", 600s, acceptsAll, &out.context, out.record("first"));
    // Registering "second" ends "first" inside wait(), with no URL or clock movement needed.
    // "other" has a different kind and keeps waiting.
    auto second = rendezvous.wait("connect", 600s, hostIs("connected"), &out.context, out.record("second"));
    settle();
    EXPECT_EQ(out.of("first"), BrowserReturn::Result(std::unexpected(WaitError::replaced)));
    EXPECT_FALSE(out.of("second").has_value());
    EXPECT_FALSE(out.of("other").has_value());
    EXPECT_TRUE(rendezvous.isWaiting("connect"));
    EXPECT_TRUE(rendezvous.isWaiting("sign-in"));
}

TEST_F(BrowserReturnTest, TimeoutEndsTheWaitAndDeliveryCancelsTheTimer) {
    auto slow = rendezvous.wait("connect", 600s, acceptsAll, &out.context, out.record("slow"));
    // At 599 of 600 seconds nothing has ended; one more second reaches the deadline exactly, and
    // that is enough to fire.
    clock.advance(599s);
    settle();
    EXPECT_TRUE(out.seen.empty());
    clock.advance(1s);
    settle();
    EXPECT_EQ(out.of("slow"), BrowserReturn::Result(std::unexpected(WaitError::timedOut)));
    EXPECT_FALSE(rendezvous.isWaiting("connect"));

    auto quick = rendezvous.wait("sign-in", 600s, acceptsAll, &out.context, out.record("quick"));
    // The id is copied while the wait is live, so that expire() can be called with it after the
    // wait has ended.
    const QUuid id = quick.id();
    // Just the timer of "quick": the one behind "slow" has fired and no longer counts.
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_TRUE(rendezvous.deliver(QString("orvelle://auth")));
    EXPECT_EQ(clock.pendingCount(), 0u);  // the timeout will never fire
    rendezvous.expire(id, WaitError::timedOut);  // a late expiry does nothing
    // Goes past the 600 second deadline, where a timer left behind would have reported a second
    // outcome.
    clock.advance(700s);
    settle();
    EXPECT_EQ(out.of("quick"), BrowserReturn::Result(QString("orvelle://auth")));
    // One outcome for "slow" and one for "quick": neither wait ended twice.
    EXPECT_EQ(out.seen.size(), 2u);
}

TEST_F(BrowserReturnTest, ZeroTimeoutLosesUnlessTheUrlComesFirst) {
    // A zero timeout does not fire inside wait(). It needs the clock to be advanced, so a URL
    // delivered before that still wins.
    auto won = rendezvous.wait("a", 0s, acceptsAll, &out.context, out.record("won"));
    EXPECT_TRUE(rendezvous.deliver(QString("orvelle://x")));
    auto lost = rendezvous.wait("b", 0s, acceptsAll, &out.context, out.record("lost"));
    // Advancing by nothing still fires a timer that is already due, which removes "lost" before
    // the next URL arrives.
    clock.advance(0s);
    EXPECT_FALSE(rendezvous.deliver(QString("orvelle://y")));
    settle();
    EXPECT_EQ(out.of("won"), BrowserReturn::Result(QString("orvelle://x")));
    EXPECT_EQ(out.of("lost"), BrowserReturn::Result(std::unexpected(WaitError::timedOut)));
}

TEST_F(BrowserReturnTest, CancellingTheWaitEndsItWithCancelled) {
    auto w = rendezvous.wait("sign-in", 600s, acceptsAll, &out.context, out.record("w"));
    w.cancel();
    // Checked before settle(): on the owner's thread cancel() removes the wait immediately, and
    // only its completion is queued.
    EXPECT_FALSE(rendezvous.isWaiting("sign-in"));
    settle();
    EXPECT_EQ(out.of("w"), BrowserReturn::Result(std::unexpected(WaitError::cancelled)));
    {
        auto dropped = rendezvous.wait("connect", 600s, acceptsAll, &out.context, out.record("dropped"));
    }  // the handle going away is the caller's cancellation too
    EXPECT_FALSE(rendezvous.isWaiting("connect"));
    settle();
    EXPECT_EQ(out.of("dropped"), BrowserReturn::Result(std::unexpected(WaitError::cancelled)));
    // Both cancelled waits took their 600 second timers with them.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(BrowserReturnTest, CancelKindEndsOnlyThatKind) {
    rendezvous.cancel("connect");  // nothing to do
    auto other = rendezvous.wait("sign-in", 600s, acceptsAll, &out.context, out.record("other"));
    auto mine = rendezvous.wait("connect", 600s, acceptsAll, &out.context, out.record("mine"));
    rendezvous.cancel("connect");
    settle();
    ASSERT_EQ(out.seen.size(), 1u);
    EXPECT_EQ(out.of("mine"), BrowserReturn::Result(std::unexpected(WaitError::cancelled)));
    EXPECT_TRUE(rendezvous.isWaiting("sign-in"));
    // fail() reports the error it is given: this wait ends as timed out although the clock never
    // moved.
    rendezvous.fail("sign-in", WaitError::timedOut);
    settle();
    EXPECT_EQ(out.of("other"), BrowserReturn::Result(std::unexpected(WaitError::timedOut)));
}

TEST_F(BrowserReturnTest, NoCompletionAfterTheContextIsGone) {
    int calls = 0;
    auto context = std::make_unique<QObject>();
    auto w = rendezvous.wait("connect", 600s, acceptsAll, context.get(), [&](BrowserReturn::Result) { ++calls; });
    // The URL counts as taken and the completion is already queued when the context goes, so this
    // covers the drop by Qt and not the context check in resume().
    EXPECT_TRUE(rendezvous.deliver(QString("orvelle://connected")));
    context.reset();
    settle();
    EXPECT_EQ(calls, 0);
}

TEST(BrowserReturnRealClock, TimesOutOnTheClockItWasGiven) {
    // Declared before the BrowserReturn that refers to it, so that it is destroyed later.
    SystemClock real;
    BrowserReturn rendezvous(real);
    QObject context;
    std::optional<BrowserReturn::Result> result;
    auto w = rendezvous.wait("test-kind", 10ms, acceptsAll, &context,
                            [&](BrowserReturn::Result r) { result = r; });
    // The 2 second limit only bounds a failing run; the 10 ms timeout normally ends the wait long
    // before.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return result.has_value(); }, 2s));
    EXPECT_EQ(*result, BrowserReturn::Result(std::unexpected(WaitError::timedOut)));
}

TEST(BrowserReturnClocks, TwoInstancesRunOnTheirOwnClocks) {
    orvelle::testing::ManualClock slow, fast;
    BrowserReturn a(slow), b(fast);
    Outcomes out;
    auto wa = a.wait("sign-in", 60s, acceptsAll, &out.context, out.record("a"));
    // The same kind as in `a`, yet it replaces nothing there, since each instance has its own list
    // of waiters.
    auto wb = b.wait("sign-in", 60s, acceptsAll, &out.context, out.record("b"));
    // Only the clock of `b` reaches 60 seconds, so `a` is still waiting.
    fast.advance(60s);
    settle();
    EXPECT_EQ(out.of("b"), BrowserReturn::Result(std::unexpected(WaitError::timedOut)));
    EXPECT_FALSE(out.of("a").has_value());
    EXPECT_TRUE(a.isWaiting("sign-in"));
}

#include "updates/UpdateWatcher.h"

#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::updates;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

// The watcher's callbacks capture this fixture, so a test changes what the next poll sees by
// assigning to activity, and the fixture has to outlive the watcher.
struct WatcherFixture : ::testing::Test {
    ManualClock clock;
    DictationActivity activity;
    std::vector<UpdateDecision> decisions;
    std::vector<Async<services::HttpAnswer>::Promise> pending;  // one per check the service was asked
    int wakeWatches = 0, pathWatches = 0;
    // The watcher owns both watches. These pointers turn null when it destroys them, which lets a
    // test see that stop() let go.
    QPointer<platform::WakeWatch> wake;
    QPointer<platform::NetworkPathWatch> path;
    const QByteArray availableBody = R"({"version":"2.4","build_number":812,"update_available":true})";

    std::unique_ptr<UpdateWatcher> makeWatcher() {
        UpdateCheck check(UpdateSettings(QUrl("https://cp.example"), "stable", 700, 14400, {}),
                          [this](QNetworkRequest) {
                              Async<services::HttpAnswer>::Promise p;
                              // The stored copy shares its state with p, so resolving it later
                              // completes the future returned here.
                              pending.push_back(p);
                              return p.future();
                          });
        UpdateWatcher::Triggers triggers{[this] {
                                             ++wakeWatches;
                                             auto w = std::make_unique<platform::WakeWatch>();
                                             wake = w.get();
                                             return w;
                                         },
                                         [this] {
                                             ++pathWatches;
                                             auto w = std::make_unique<platform::NetworkPathWatch>();
                                             path = w.get();
                                             return w;
                                         }};
        return std::make_unique<UpdateWatcher>(
            check, UpdateCheckSchedule{900, 300}, [this] { return activity; }, clock,
            [this](UpdateDecision d) { decisions.push_back(d); }, triggers);
    }
    // The body is the same for every status, so a different decision comes from the status alone.
    // at() throws if check i was never sent.
    void answer(std::size_t i, int status = 200) { pending.at(i).resolve(services::HttpAnswer{status, availableBody}); }
    void pass(std::chrono::seconds s) { clock.advance(s); }
};

}  // namespace

TEST_F(WatcherFixture, StartsOnceAndPollsOnItsTimer) {
    LogCapture log;
    auto watcher = makeWatcher();
    watcher->start();
    watcher->start();
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(wakeWatches, 1);
    EXPECT_EQ(pathWatches, 1);
    EXPECT_TRUE(log.contains("OrvelleMac.updates",
                             "update watcher started, polling https://cp.example/app/latest?platform=linux&channel=stable&build=700"));
    watcher->poll(UpdateCheckTrigger::wake);  // in flight: dropped silently
    EXPECT_EQ(pending.size(), 1u);
    answer(0, 503);
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0], UpdateDecision::none());  // a failed check is handed on and still counts
    // Reaches the first timer tick, 900 seconds after the launch check and so well past the
    // debounce.
    pass(900s);
    EXPECT_EQ(pending.size(), 2u);
    answer(1);
    EXPECT_EQ(decisions.back(), UpdateDecision::available({"2.4", 812, ""}));

    watcher->stop();
    EXPECT_FALSE(wake);
    // Stays inside the 300-second debounce, so the third request can come only from the launch
    // poll.
    pass(10s);
    watcher->start();  // a new launch poll at once, whatever the debounce
    EXPECT_EQ(pending.size(), 3u);
}

TEST_F(WatcherFixture, DebounceDictationAndTriggers) {
    auto watcher = makeWatcher();
    watcher->start();
    answer(0);
    // 200 seconds is less than the debounce of 300, so the four triggers below are skipped while
    // launch still gets through.
    pass(200s);
    for (auto trigger : {UpdateCheckTrigger::interval, UpdateCheckTrigger::wake, UpdateCheckTrigger::networkReachable,
                         UpdateCheckTrigger::dictationFinished}) {
        // A fresh capture for each trigger keeps an earlier message from satisfying the check.
        LogCapture log;
        watcher->poll(trigger);
        EXPECT_TRUE(log.contains("OrvelleMac.updates", "poll skipped: " + toString(trigger)));
    }
    EXPECT_EQ(pending.size(), 1u);
    watcher->poll(UpdateCheckTrigger::launch);
    EXPECT_EQ(pending.size(), 2u);
    answer(1);

    activity.isDictating = true;
    // The timer comes due within this step, and the debounce has run out as well; dictation alone
    // holds back both that tick and the launch poll below.
    pass(1000s);
    watcher->poll(UpdateCheckTrigger::launch);
    EXPECT_EQ(pending.size(), 2u);
    activity.isDictating = false;

    // Wake and network reports come through the trigger interface.
    emit wake->didWake();
    EXPECT_EQ(pending.size(), 3u);
    answer(2);
    // Past the debounce from the wake check, yet before the next timer tick, so a new request must
    // come from the network reports.
    pass(400s);
    // The first report changes nothing because the watcher starts out as reachable. Of the four,
    // only the last goes from unusable to usable and polls.
    emit path->pathChanged(true);
    emit path->pathChanged(false);
    emit path->pathChanged(false);
    emit path->pathChanged(true);
    ASSERT_TRUE(waitUntil([&] { return pending.size() == 4u; }));
    // Leaves time for a surplus request to show up before the count is checked again.
    spinFor(20ms);
    EXPECT_EQ(pending.size(), 4u);

    // A clock that moved back does not hold a poll back.
    answer(3);
    // The current time now lies 50 seconds before the last check.
    clock.setWallNow(clock.wallNow().addSecs(-50));
    watcher->poll(UpdateCheckTrigger::interval);
    EXPECT_EQ(pending.size(), 5u);
}

TEST_F(WatcherFixture, DecisionHeldDuringDictationIsHandedBackWhenItEnds) {
    auto watcher = makeWatcher();  // never started: polls still run
    watcher->poll(UpdateCheckTrigger::interval);
    answer(0);
    activity.isDictating = true;
    const auto required = UpdateDecision::required({"2.5", 900, ""});
    watcher->holdDecision(required);
    // Drops the first check's answer, so that the count below covers only the decision handed
    // back.
    decisions.clear();
    pass(10s);
    activity = {false, clock.wallNow()};
    watcher->noteDictationFinished();
    // The held decision arrives within the call itself, while the new check is still unanswered.
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0], required);
    // ...and the debounce does not stop this dictation's poll from asking again.
    EXPECT_EQ(pending.size(), 2u);
    answer(1);
    // 10 seconds after the last check is inside the debounce, and the held decision was used up by
    // the previous poll.
    pass(10s);
    watcher->noteDictationFinished();  // nothing held: the debounce applies again
    EXPECT_EQ(pending.size(), 2u);
}

TEST(LogindWakeWatch, WakesOnPrepareForSleepFalse) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    // Takes logind's name on the session bus, so the watch hears this test's signals instead of
    // the system's.
    ASSERT_TRUE(bus.registerService("org.freedesktop.login1"));
    auto watch = platform::makeLogindWakeWatch(bus);
    int wakes = 0;
    QObject::connect(watch.get(), &platform::WakeWatch::didWake, [&] { ++wakes; });
    // logind sends true before the machine sleeps and false after it resumes, so just the second
    // signal counts as a wake.
    for (bool sleeping : {true, false}) {
        auto signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                 "PrepareForSleep");
        signal << sleeping;
        bus.send(signal);
    }
    EXPECT_TRUE(waitUntil([&] { return wakes == 1; }));
    // Waits a little longer so that a wrongly counted extra wake would be seen.
    spinFor(50ms);
    EXPECT_EQ(wakes, 1);
    bus.unregisterService("org.freedesktop.login1");
}

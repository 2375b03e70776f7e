/*
 * Checks the session record, the crash and hang events and the limit on repeated errors, first
 * with scripted deliveries and then with the Linux diagnostic source. The scripted tests fill the
 * store, call start, hand over payloads and wait for the queued report, or call report directly to
 * skip the queue. One test crashes a child process for real and picks up its report and session
 * record in the parent. The last drives the watchdog with a clock whose measured time moves only
 * on request, so the length of the stall is exact.
 */
#include "telemetry/HealthTelemetry.h"

#include "core/UserDefaults.h"
#include "platform/CrashReporter.h"
#include "platform/HttpAnalyticsClient.h"
#include "telemetry/Telemetry.h"
#include "telemetry/testsupport/RecordedTelemetry.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/IngestionPeer.h"
#include "testing/ManualClock.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

using namespace orvelle;
using namespace orvelle::telemetry;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using AV = platform::AnalyticsValue;

namespace {

const QDateTime t0InHealthTelemetry = telemetryTestStart();

// Hands deliveries to whoever subscribed, when the test says so.
class ScriptedDiagnostics final : public platform::DiagnosticSource {
public:
    // Keeps the callback so that a test can call it as a function. It is empty until start has
    // subscribed.
    void subscribe(Delivery d) override { deliver = std::move(d); }
    Delivery deliver;
};

// The health object refers to the members above it and is therefore declared last. Its start is
// left to each test, so that an earlier run's record can be put in the store first.
struct Health {
    ManualClock clock;
    InMemoryUserDefaults defaults;
    RecordedTelemetry recorded{clock, defaults};
    ScriptedDiagnostics diagnostics;
    HealthTelemetry health{recorded.telemetry, defaults, clock, &diagnostics};
    Health() { clock.setWallNow(t0InHealthTelemetry); }
    QList<RecordingAnalyticsClient::Call> tracked(const QString& name) const { return recorded.tracked(name); }
};

// A payload with a single crash by signal 11, no exception type and no hangs; the payload's end
// becomes the time of the crash.
platform::DiagnosticPayload crashAt(QDateTime end, std::optional<QString> build = std::nullopt) {
    return {end, {platform::CrashDiagnostic{std::nullopt, 11, build}}, {}};
}

}  // namespace

TEST(HealthTelemetry, TheRunRecordFollowsTheScreens) {
    Health h;
    h.health.noteScreen(TelemetryScreen::dashboard);  // no record yet: nothing stored
    EXPECT_FALSE(h.defaults.contains(HealthTelemetry::sessionKey));
    h.health.start();
    EXPECT_FALSE(h.health.previousSession().has_value());
    // Compares the whole map: last_screen is absent until a screen is noted, not stored as an
    // empty text.
    EXPECT_EQ(h.defaults.dictionary(HealthTelemetry::sessionKey), (QVariantMap{{"started_at", t0InHealthTelemetry}}));
    h.health.noteScreen(TelemetryScreen::history);
    EXPECT_EQ(h.defaults.dictionary(HealthTelemetry::sessionKey),
              (QVariantMap{{"started_at", t0InHealthTelemetry}, {"last_screen", "history"}}));

    // Records of the wrong types give no previous run, and never a failure.
    for (const QVariant& bad : {QVariant(QVariantMap{{"started_at", "2025-01-01"}, {"last_screen", "history"}}),
                                QVariant(QVariantMap{}), QVariant(QStringLiteral("session")), QVariant(42)}) {
        // A new fixture for each value, so that the record written by one start cannot serve as
        // the previous run of the next.
        Health again;
        again.defaults.setRaw(HealthTelemetry::sessionKey, bad);
        again.health.start();
        EXPECT_FALSE(again.health.previousSession().has_value());
        // The unusable record is also replaced, so the following launch finds a proper one.
        EXPECT_EQ(again.defaults.dictionary(HealthTelemetry::sessionKey), (QVariantMap{{"started_at", t0InHealthTelemetry}}));
    }
    Health oddScreen;
    // Only the screen has the wrong type here, so the run itself is still recognised and its
    // duration can be given.
    oddScreen.defaults.setRaw(HealthTelemetry::sessionKey, QVariantMap{{"started_at", t0InHealthTelemetry}, {"last_screen", 7}});
    oddScreen.health.start();
    ASSERT_TRUE(oddScreen.health.previousSession().has_value());
    EXPECT_EQ(oddScreen.health.previousSession()->lastScreen, std::nullopt);
}

TEST(HealthTelemetry, CrashesAreTiedOnceToThePreviousRun) {
    Health h;
    h.defaults.setDictionary(HealthTelemetry::sessionKey,
                             {{"started_at", t0InHealthTelemetry.addSecs(-3600)}, {"last_screen", "dashboard"}});
    h.clock.setWallNow(t0InHealthTelemetry);
    h.health.start();
    // The run began an hour before t0 and the crash came 59.9 s into it, which is reported as 59
    // full seconds.
    const QDateTime crashTime = t0InHealthTelemetry.addSecs(-3600).addMSecs(59'900);
    // The second crash also falls after the start of the recorded run, but the first has used that
    // run up. Of the two builds "+812" reads as the number 812, while "1.2" is no build number and
    // is left out.
    h.diagnostics.deliver({crashAt(crashTime, QString("+812")), crashAt(t0InHealthTelemetry.addSecs(-10), QString("1.2"))});
    // collect only queues the report, so the events appear once the event loop has run.
    ASSERT_TRUE(waitUntil([&] { return h.tracked("App_crashed").size() == 2; }));
    const auto crashes = h.tracked("App_crashed");
    // Compares the complete set, so a value that is not known, such as the exception type here,
    // must be missing and not sent empty. The insert id is built from the crash time in whole
    // seconds.
    EXPECT_EQ(crashes[0].properties,
              (platform::AnalyticsProperties{{"last_screen", QString("dashboard")},
                                             {"session_duration_seconds", qint64(59)},
                                             {"signal", qint64(11)},
                                             {"crashed_app_build", qint64(812)},
                                             {"time", qint64(crashTime.toMSecsSinceEpoch())},
                                             {"$insert_id", QString("app_crashed:%1").arg(crashTime.toSecsSinceEpoch())}}));
    EXPECT_FALSE(crashes[1].properties.contains("last_screen"));
    EXPECT_FALSE(crashes[1].properties.contains("session_duration_seconds"));
    EXPECT_FALSE(crashes[1].properties.contains("crashed_app_build"));

    // A crash before the run began lasted no time; one far in the past is dropped.
    Health early;
    early.defaults.setDictionary(HealthTelemetry::sessionKey, {{"started_at", t0InHealthTelemetry}});
    early.health.start();
    // Calls report directly, so nothing has to be waited for. The first crash lies 5 s before the
    // run's start and its duration is raised from -5 to 0; the second is 119 hours old.
    early.health.report({{t0InHealthTelemetry.addSecs(-5), std::nullopt, 6, std::nullopt}, {t0InHealthTelemetry.addSecs(-428400), {}, {}, {}}}, {});
    ASSERT_EQ(early.tracked("App_crashed").size(), 1);
    EXPECT_EQ(early.tracked("App_crashed")[0].properties.value("session_duration_seconds"), AV(qint64(0)));
}

TEST(HealthTelemetry, HangsBecomeRateLimitedErrors) {
    Health h;
    h.health.start();
    // The durations round to 3, 2 and 0 seconds, which are three different keys, so none holds
    // another back. The second payload is empty and adds nothing.
    h.diagnostics.deliver({{t0InHealthTelemetry, {}, {{2.5}, {2.4}, {0.4}}}, {t0InHealthTelemetry, {}, {}}});
    ASSERT_TRUE(waitUntil([&] { return h.tracked("Error_occurred").size() == 3; }));
    QStringList codes;
    for (const auto& e : h.tracked("Error_occurred")) codes << std::get<QString>(e.properties.value("error_code"));
    EXPECT_EQ(codes, (QStringList{"3s", "2s", "0s"}));
    EXPECT_EQ(h.tracked("Error_occurred")[0].properties.value("severity"), AV(QString("warning")));

    h.clock.setWallNow(t0InHealthTelemetry.addSecs(599));
    h.health.report({}, {3, 4});  // 3 s again within 600 s: dropped; 4 s is a key of its own
    // Three from the delivery and the one for 4 s.
    EXPECT_EQ(h.tracked("Error_occurred").size(), 4);
    h.clock.setWallNow(t0InHealthTelemetry.addSecs(600));
    // Exactly 600 s after the first report is no longer below the interval, so this one goes out
    // and the stored date moves to t0 + 600 s.
    h.health.report({}, {3});
    EXPECT_EQ(h.tracked("Error_occurred").size(), 5);
    // The clock set back: the key stays quiet until 600 s after its stored date.
    h.clock.setWallNow(t0InHealthTelemetry.addSecs(100));
    // The stored date is now 500 s ahead, and the negative age counts as below the interval.
    h.health.report({}, {3});
    // 1199 - 600 = 599 s after the stored date, one second short of the next report.
    h.clock.setWallNow(t0InHealthTelemetry.addSecs(1199));
    h.health.report({}, {3});
    EXPECT_EQ(h.tracked("Error_occurred").size(), 5);
    h.health.errorOccurred(ErrorType::connectorSyncFailed, ErrorCode::http(503), ErrorSeverity::warning);
    // Differs from the call before only in severity, which is not in the key, so the two add a
    // single event.
    h.health.errorOccurred(ErrorType::connectorSyncFailed, ErrorCode::http(503), ErrorSeverity::error);
    EXPECT_EQ(h.tracked("Error_occurred").size(), 6);
}

// The previous run: it records its session and a screen, then really crashes.
TEST(HealthTelemetry, ARealCrashIsReportedAtTheNextStart) {
    // This body runs in both processes: the parent starts the same test again as a child and
    // passes its folder in this variable, which is read only in the child's branch.
    const QString folder = qEnvironmentVariable("ORVELLE_CRASH_FOLDER");
    if (isChildTest()) {
        // A core size of zero keeps the deliberate crash from leaving a core file behind.
        struct rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        SystemClock clock;
        QSettingsUserDefaults defaults(folder + "/defaults.ini");
        // Never started and given no way to make a client: the child has only to leave its session
        // record and the crash report on disk.
        Telemetry telemetry(clock, defaults, {});
        // Build 812 here and 813 in the parent, so the check below can tell the build that crashed
        // from the one that reports it.
        platform::LinuxDiagnosticSource source({folder + "/crash.report", "812"}, clock);
        HealthTelemetry health(telemetry, defaults, clock, &source);
        health.start();
        health.noteScreen(TelemetryScreen::dictionary);
        // The crash runs no destructors, so the record must be on disk before it.
        defaults.sync();
        *static_cast<volatile int*>(nullptr) = 1;
        // Reached only if the write did not end the process; the parent's check of the exit code
        // then fails.
        return;
    }
    QTemporaryDir dir;
    const auto child = runTestInChild("HealthTelemetry.ARealCrashIsReportedAtTheNextStart",
                                      {{"ORVELLE_CRASH_FOLDER", dir.path()}});
    ASSERT_EQ(child.exitCode, -1) << child.output.toStdString();  // a crash, not an exit

    SystemClock clock;
    IngestionPeer peer;
    // Opened after the child has ended, so it reads the session record the child wrote out.
    QSettingsUserDefaults defaults(dir.filePath("defaults.ini"));
    Telemetry telemetry(clock, defaults, [&](const QString& token) {
        platform::HttpAnalyticsClient::Options o;
        o.token = token;
        o.ingestionURL = QUrl(peer.baseUrl());
        o.storageFolder = dir.filePath("analytics");
        return std::make_unique<platform::HttpAnalyticsClient>(o, clock, defaults);
    });
    // Comes before the health object starts, so that a client is there to take the crash event.
    telemetry.start("0123456789abcdef0123456789abcdef");
    platform::LinuxDiagnosticSource source({dir.filePath("crash.report"), "813"}, clock);
    HealthTelemetry health(telemetry, defaults, clock, &source);
    health.start();
    // Still set right after start, because the report is queued and needs the event loop to run.
    ASSERT_TRUE(health.previousSession().has_value());
    // report empties the previous session as it handles the first crash, so this marks the moment
    // from which flush has an event to send.
    ASSERT_TRUE(waitUntil([&] { return !health.previousSession().has_value(); }));  // used by the crash
    telemetry.flush();
    ASSERT_TRUE(peer.waitForRecords(1));
    const auto events = peer.events();
    ASSERT_EQ(peer.eventNames(), QStringList{"App_crashed"});
    const QJsonObject p = events[0].value("properties").toObject();
    EXPECT_EQ(p.value("signal").toInt(), SIGSEGV);
    EXPECT_EQ(p.value("last_screen").toString(), "dictionary");
    EXPECT_EQ(p.value("crashed_app_build").toInt(), 812);
    // Both processes use the real clock, so the duration is checked as a range and not as an exact
    // number.
    EXPECT_GE(p.value("session_duration_seconds").toInt(), 0);
    EXPECT_LT(p.value("session_duration_seconds").toInt(), 60);
    const qint64 time = p.value("time").toInteger();
    EXPECT_EQ(p.value("$insert_id").toString(), QString("app_crashed:%1").arg(time / 1000));
    EXPECT_LE(time, clock.wallNow().toMSecsSinceEpoch());

    // The report is read once: the next start finds none.
    EXPECT_EQ(platform::CrashReporter::takePrevious(dir.filePath("crash.report")), std::nullopt);
}

namespace {
// Real timers, but a time that moves only when the test moves it, readable from any thread. The watchdog's
// thread reads it as it posts a probe to the main thread; the clock counts those reads, and can jump ahead
// just after one, as if the main thread stalled while that probe waited for it.
class SteppedClock final : public Clock {
public:
    // The time returned is taken before any jump is added. A probe therefore keeps the moment it
    // was posted, and only later reads see the stall.
    Instant now() const override {
        const auto at = Instant(Duration(elapsed_.load()));
        if (QThread::currentThread() != mainThread_) {
            ++otherReads_;
            // The exchange clears the request as it reads it, so one call for a stall moves the
            // time once.
            if (const Duration stall = Duration(stall_.exchange(0)); stall > Duration::zero()) elapsed_ += stall.count();
        }
        return at;
    }
    QDateTime wallNow() const override { return real_.wallNow(); }
    // Timers run in real time although now() stands still, so the watchdog goes on working between
    // the jumps.
    TimerHandle after(Duration delay, QObject* context, std::function<void()> fn) override {
        return real_.after(delay, context, std::move(fn));
    }
    TimerHandle every(Duration interval, QObject* context, std::function<void()> fn) override {
        return real_.every(interval, context, std::move(fn));
    }
    int otherReads() const { return otherReads_; }
    // Takes effect at the next read from a thread other than the main one; reads on the main
    // thread neither use it up nor count.
    void stallAfterNextOtherRead(Duration d) { stall_ = d.count(); }

private:
    SystemClock real_;
    // Taken where the clock is built, so it must be created on the main thread for the reads to be
    // told apart.
    QThread* mainThread_ = QThread::currentThread();
    // Changed inside the const now() and shared between the watchdog's thread and the main one,
    // hence mutable and atomic.
    mutable std::atomic<Duration::rep> elapsed_{0};
    mutable std::atomic<Duration::rep> stall_{0};
    mutable std::atomic<int> otherReads_{0};
};
}  // namespace

TEST(HealthTelemetry, AMainThreadStallBecomesAHangError) {
    // Declared first so that it outlives the diagnostic source, whose thread reads it.
    SteppedClock clock;
    InMemoryUserDefaults defaults;
    // Set when start has the client made; telemetry owns the object, so the pointer is good only
    // while telemetry lives.
    RecordingAnalyticsClient* client = nullptr;
    Telemetry telemetry(clock, defaults, [&](const QString&) {
        auto c = std::make_unique<RecordingAnalyticsClient>();
        client = c.get();
        return c;
    });
    telemetry.start("token");
    QTemporaryDir dir;
    platform::LinuxDiagnosticSource source({dir.filePath("crash.report"), "1", 600ms, 50ms}, clock);
    HealthTelemetry health(telemetry, defaults, clock, &source);
    health.start();
    // A probe is posted only once the one before it has arrived: a fourth post means three probes came back
    // from an idle main thread, however busy the machine, and what the first two reported has been handled
    // before the third arrived.
    ASSERT_TRUE(waitUntil([&] { return clock.otherReads() >= 4; }));
    // The measured time has not moved so far, so a slow machine cannot produce a hang here.
    EXPECT_TRUE(client->trackedNames().isEmpty());

    // The next probe reaches the main thread 2 s after it was posted.
    clock.stallAfterNextOtherRead(2s);
    ASSERT_TRUE(waitUntil([&] { return client->trackedNames().contains("Error_occurred"); }));
    const auto e = client->ofKind("track").last();
    EXPECT_EQ(e.properties.value("type"), AV(QString("hang")));
    // The measured time moved by the requested 2 s and nothing else, so the rounded code is exact.
    EXPECT_EQ(e.properties.value("error_code"), AV(QString("2s")));
}

/*
 * Runs DownloadAttribution with an in-memory store, a clock set by hand, a list of image paths in
 * place of the real loop devices, and an HTTP peer that answers from queued replies. The first two
 * tests go through start, where the search runs on a pool thread and the outcome arrives through
 * the event loop, so they wait for the telemetry hold to end before they look at the store, the
 * requests and the log. The third calls the report and the claim directly at chosen ages of the
 * tokens. The last builds a small sysfs tree on disk for mountedDiskImages.
 */
#include "telemetry/DownloadAttribution.h"

#include "core/UserDefaults.h"
#include "telemetry/testsupport/ControlPlanePeer.h"
#include "telemetry/testsupport/RecordedTelemetry.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::telemetry;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using AV = platform::AnalyticsValue;

namespace {

const QDateTime t0InDownloadToken = telemetryTestStart();

// Member order matters here: the attribution keeps references to the telemetry, the defaults and
// the clock, and its lister reads the images and the counter, so all of these are declared before
// it and destroyed after it.
struct Attribution {
    ManualClock clock;
    InMemoryUserDefaults defaults;
    RecordedTelemetry recorded{clock, defaults};
    ControlPlanePeer peer;
    QStringList images;
    std::atomic<int> searches{0};  // calls of the image lister, which runs on a pool thread
    // Called on a pool thread without a lock around the images, so a test fills the list before it
    // calls start.
    DownloadAttribution attribution{recorded.telemetry, defaults, clock, [this] {
                                        ++searches;
                                        return images;
                                    }, 812};
    LogCapture log;
    // Runs after the members are built, so a test that needs another time moves the clock itself.
    Attribution() { clock.setWallNow(t0InDownloadToken); }

    QStringList logLines() const { return log.messages("OrvelleMac.attribution"); }
    // Counts what reached the peer, whatever it answered, so a report refused with 500 is in this
    // list too.
    QList<HttpRequest> installs() const { return peer.requestsTo("/app/installs"); }
    QList<HttpRequest> claims() const { return peer.requestsTo("/api/v1/attribution/claim"); }
};

}  // namespace

TEST(DownloadAttribution, FirstLaunchKeepsReportsAndHoldsTelemetryMeanwhile) {
    Attribution a;
    // Read from the end: dddddddd is taken, its "(1)" copy adds nothing, cccccccc is found in
    // spite of the "-2", the iso has no token, and bbbbbbbb is the third. That leaves no room for
    // aaaaaaaa.
    a.images = {"/home/u/Downloads/Orvelle-1.3-aaaaaaaa.dmg", "/home/u/Downloads/Orvelle-1.4-bbbbbbbb.dmg",
                "/home/u/other.iso", "/home/u/Downloads/Orvelle-1.4-cccccccc-2.dmg",
                "/home/u/Downloads/Orvelle-1.4-dddddddd (1).dmg", "/home/u/Downloads/Orvelle-1.4-dddddddd.dmg"};
    // Queued before start, because the report follows the search without another step by the test.
    a.peer.server.enqueue("POST", "/app/installs",
                          HttpReply::json(200, R"({"campaign":{"utm_source":"newsletter"},"web_device_id":"web-1234-abcd"})"));
    a.attribution.start(a.peer.attribution());
    // The hold is already in place when start returns; otherwise an event tracked right after it
    // would go out without the campaign labels.
    EXPECT_TRUE(a.recorded.telemetry.holding());
    a.recorded.telemetry.track(TelemetryEvent::appOpened(LaunchType::firstOpen, std::nullopt));  // held meanwhile
    EXPECT_TRUE(a.recorded.tracked("App_opened").isEmpty());
    // The checks below wait for nothing more: they rely on the report's answer being stored and
    // applied by the time the hold ends.
    ASSERT_TRUE(waitUntil([&] { return !a.recorded.telemetry.holding(); }));

    // The image listed last comes first; three at most, each once.
    EXPECT_EQ(a.defaults.stringList(DownloadAttribution::downloadTokensKey),
              (QStringList{"dddddddd", "cccccccc", "bbbbbbbb"}));
    // This date is what the ages for the report window and the claim window are counted from.
    EXPECT_EQ(a.defaults.date(DownloadAttribution::tokensKeptAtKey), t0InDownloadToken);
    ASSERT_EQ(a.installs().size(), 1);
    EXPECT_EQ(a.installs()[0].json().object(),
              (QJsonObject{{"tokens", QJsonArray{"dddddddd", "cccccccc", "bbbbbbbb"}}, {"project", "production"},
                           {"campaign", true}, {"web_id", true}, {"app_build", 812}}));
    EXPECT_TRUE(a.defaults.boolean(DownloadAttribution::installReportedKey));
    // Just the labels are stored as the campaign; the website id from the same answer shows up as
    // the $device_id super property below.
    EXPECT_EQ(a.defaults.dictionary(DownloadAttribution::campaignKey), (QVariantMap{{"utm_source", "newsletter"}}));
    EXPECT_EQ(a.recorded.client->supers.value("utm_source"), AV(QString("newsletter")));
    EXPECT_EQ(a.recorded.client->supers.value("$device_id"), AV(QString("web-1234-abcd")));
    EXPECT_EQ(a.logLines(), (QStringList{"first launch — kept 3 download token(s)",
                                         "install reported — campaign: found, website id: found"}));
    ASSERT_EQ(a.recorded.tracked("App_opened").size(), 1);
    EXPECT_EQ(a.recorded.tracked("App_opened")[0].properties.value("time"), AV(qint64(t0InDownloadToken.toMSecsSinceEpoch())));

    // A later launch neither searches nor reports again; the campaign comes back from the store.
    Attribution later;
    later.defaults.setBoolean(DownloadAttribution::lookedForTokenKey, true);
    later.defaults.setDictionary(DownloadAttribution::campaignKey, {{"utm_source", "newsletter"}, {"utm_term", ""}});
    later.attribution.start(later.peer.attribution());
    // Checked without waiting, since a launch that does not search has no reason to hold telemetry
    // at all.
    EXPECT_FALSE(later.recorded.telemetry.holding());
    // The stored map has no such label; start adds it when it restores the campaign.
    EXPECT_EQ(later.recorded.client->supers.value("attribution_source"), AV(QString("download_token")));
}

TEST(DownloadAttribution, NoTokenReleasesTheHoldAndAnUpdatedInstallNeverSearches) {
    Attribution a;
    a.images = {"/media/cdrom.iso"};
    a.attribution.start(a.peer.attribution());
    ASSERT_TRUE(waitUntil([&] { return !a.recorded.telemetry.holding(); }));
    EXPECT_EQ(a.logLines(), QStringList{"first launch — no tokened disk image mounted"});
    // Finding nothing leaves the key absent rather than storing an empty list, while the search
    // itself still counts as done.
    EXPECT_FALSE(a.defaults.contains(DownloadAttribution::downloadTokensKey));
    EXPECT_TRUE(a.defaults.boolean(DownloadAttribution::lookedForTokenKey));

    Attribution updated;
    // A path that would give a token if it were searched, so the missing tokens below come from
    // the skipped search and not from an unsuitable name.
    updated.images = {"/x/Orvelle-1-aaaaaaaa.dmg"};
    updated.defaults.setBoolean(DownloadAttribution::hasOpenedBeforeKey, true);
    updated.attribution.start(updated.peer.attribution());
    EXPECT_FALSE(updated.recorded.telemetry.holding());
    // The launch's work is queued on the attribution's thread: once a call queued after it has run, any
    // search it started has been handed to the pool, and the pool has finished it.
    bool queuedWorkDone = false;
    QMetaObject::invokeMethod(&updated.attribution, [&] { queuedWorkDone = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return queuedWorkDone; }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(updated.searches.load(), 0);
    EXPECT_TRUE(updated.defaults.boolean(DownloadAttribution::lookedForTokenKey));
    EXPECT_FALSE(updated.defaults.contains(DownloadAttribution::downloadTokensKey));
    EXPECT_EQ(updated.peer.server.requestCount(), 0);
}

TEST(DownloadAttribution, ReportAndClaimWindows) {
    Attribution a;
    a.defaults.setStringList(DownloadAttribution::downloadTokensKey, {"aaaaaaaa"});
    a.defaults.setDate(DownloadAttribution::tokensKeptAtKey, t0InDownloadToken);
    a.peer.server.enqueue("POST", "/app/installs", HttpReply::json(500, "{}"));
    a.peer.server.enqueue("POST", "/api/v1/attribution/claim", HttpReply::json(503, "{}"));
    // Sends the outstanding install report first and then the claim. Both are refused here, yet
    // the call still ends with a result and the tokens stay for another try.
    ASSERT_TRUE(awaitResult(a.attribution.claimDownloadTokens(a.peer.attribution())));
    EXPECT_EQ(a.logLines(), (QStringList{"install report did not land — tried again at the next launch",
                                         "claim did not land — tried again at the next launch"}));
    EXPECT_FALSE(a.defaults.contains(DownloadAttribution::installReportedKey));
    EXPECT_FALSE(a.defaults.contains(DownloadAttribution::campaignKey));

    // Eight days on the report is no longer sent, but the claim is, and it lands: the tokens are forgotten.
    a.clock.setWallNow(t0InDownloadToken.addDays(8));
    // Eight days are 691200 seconds: past the report window of 604800, but inside the claim window
    // of 2592000.
    a.peer.server.enqueue("POST", "/api/v1/attribution/claim", HttpReply::json(200, "{}"));
    ASSERT_TRUE(awaitResult(a.attribution.claimDownloadTokens(a.peer.attribution())));
    // Still the one refused attempt from the first call.
    EXPECT_EQ(a.installs().size(), 1);
    ASSERT_EQ(a.claims().size(), 2);
    EXPECT_EQ(a.claims()[1].json().object(), (QJsonObject{{"tokens", QJsonArray{"aaaaaaaa"}}, {"project", "production"}}));
    EXPECT_EQ(a.claims()[1].header("authorization"), "Bearer token-1");
    EXPECT_EQ(a.logLines().last(), "download token claimed");
    EXPECT_FALSE(a.defaults.contains(DownloadAttribution::downloadTokensKey));
    // The date goes together with the tokens, so no age is left behind without tokens to belong
    // to.
    EXPECT_FALSE(a.defaults.contains(DownloadAttribution::tokensKeptAtKey));

    // A report that lands without campaign or website id stores an empty campaign.
    Attribution b;
    b.defaults.setStringList(DownloadAttribution::downloadTokensKey, {"bbbbbbbb"});
    b.defaults.setDate(DownloadAttribution::tokensKeptAtKey, t0InDownloadToken.addSecs(-60));
    b.peer.server.enqueue("POST", "/app/installs", HttpReply::text(204, ""));
    ASSERT_TRUE(awaitResult(b.attribution.sendInstallReport(b.peer.attribution())));
    // The lookup gives an optional, so this passes only if an empty map was really stored; a
    // missing key would not compare equal.
    EXPECT_EQ(b.defaults.dictionary(DownloadAttribution::campaignKey), QVariantMap{});
    EXPECT_TRUE(b.defaults.boolean(DownloadAttribution::installReportedKey));
    EXPECT_EQ(b.logLines(), QStringList{"install reported — campaign: none, website id: none"});

    // 31 days on, the claim forgets the tokens without asking.
    Attribution c;
    c.defaults.setStringList(DownloadAttribution::downloadTokensKey, {"cccccccc"});
    // 31 days are 2678400 seconds, beyond the claim window of 2592000.
    c.defaults.setDate(DownloadAttribution::tokensKeptAtKey, t0InDownloadToken.addDays(-31));
    ASSERT_TRUE(awaitResult(c.attribution.claimDownloadTokens(c.peer.attribution())));
    // Covers the report as well: tokens this old cause no request of either kind.
    EXPECT_EQ(c.peer.server.requestCount(), 0);
    EXPECT_FALSE(c.defaults.contains(DownloadAttribution::downloadTokensKey));
}

TEST(DownloadAttribution, MountedImagesAreTheLoopDevicesBackingFiles) {
    QTemporaryDir sys;
    // Lays out one device as name/loop/backing_file. A null array makes the folder without the
    // file. The assertion inside ends just this lambda, not the whole test.
    const auto loop = [&](const QString& name, const QByteArray& backing) {
        QDir().mkpath(sys.filePath(name + "/loop"));
        if (backing.isNull()) return;
        QFile f(sys.filePath(name + "/loop/backing_file"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(backing);
    };
    // Sorted as text, loop10 would come before loop2; the expected list has loop2 first, so
    // devices go by number. The line break at the end of each file must not reach the path.
    loop("loop10", "/home/u/Orvelle-1.4-bbbbbbbb.dmg\n");
    loop("loop2", "/home/u/Downloads/Orvelle-1.3-aaaaaaaa (2).dmg\n");
    loop("loop3", QByteArray());  // a loop device with nothing attached
    // A block device without a loop folder, which has to be passed over.
    QDir().mkpath(sys.filePath("sda"));
    EXPECT_EQ(DownloadAttribution::mountedDiskImages(sys.path()),
              (QStringList{"/home/u/Downloads/Orvelle-1.3-aaaaaaaa (2).dmg", "/home/u/Orvelle-1.4-bbbbbbbb.dmg"}));
    EXPECT_TRUE(DownloadAttribution::mountedDiskImages(sys.filePath("none")).isEmpty());
}

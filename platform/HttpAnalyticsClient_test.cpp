/*
 * Drives a whole client against an HTTP peer on this machine and checks what the peer receives,
 * what stays queued and what is on disk. Time is a manual clock, so the flush interval and retry
 * delays pass only when a test advances it, while network replies still need the event loop to
 * run, hence the waits after each flush. Clients made from one fixture share its storage folder
 * and defaults, which is how a test stands in for a restart. Failures are scripted on the peer
 * before the flush that meets them.
 */
#include "platform/HttpAnalyticsClient.h"

#include "core/UserDefaults.h"
#include "platform/Files.h"
#include "testing/EventLoop.h"
#include "testing/FileSizeLimit.h"
#include "testing/IngestionPeer.h"
#include "testing/ManualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <QTimeZone>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::platform;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

const QString token = "0123456789abcdef0123456789abcdef";
// The odd 123 milliseconds show whether the fraction survives: this instant must reach the wire as
// 2025-10-09T08:53:20.123Z.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'760'000'000'123, Qt::UTC);

// A client holds references to the clock and the defaults, so the fixture has to outlive it;
// declaring the fixture first in each test ensures that.
struct Fixture {
    QTemporaryDir dir;
    ManualClock clock;
    InMemoryUserDefaults defaults;
    IngestionPeer peer;
    Fixture() { clock.setWallNow(t0); }

    // An empty address means the fixture's own peer. Options not set here keep their defaults, and
    // the tests count on two of them: the 60 s flush interval and the 5 s first retry delay.
    std::unique_ptr<HttpAnalyticsClient> client(QString url = {}) {
        HttpAnalyticsClient::Options o;
        o.token = token;
        o.ingestionURL = QUrl(url.isEmpty() ? peer.baseUrl() : url);
        o.storageFolder = dir.path();
        // Small enough that a handful of records spans several batches: the seven of the first
        // test leave as 3, 3 and 1.
        o.batchSize = 3;
        return std::make_unique<HttpAnalyticsClient>(o, clock, defaults);
    }
    // A loopback address counts as usable, so the client does try to upload and fails, instead of
    // holding the upload back as it does for an ".invalid" host.
    QString unreachable() const { return QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort()); }
};

}  // namespace

TEST(HttpAnalyticsClient, WhatArrivesOnTheWire) {
    Fixture f;
    auto c = f.client();
    c->setUseIPAddressForGeolocation(false);
    c->registerSuperProperties({{"platform", QString("macos")}, {"app_build", qint64(812)}});
    c->track("App_opened", {{"launch_type", QString("first_open")}});
    // Moving the clock before the upload proves that an event is stamped when tracked: App_opened
    // must still carry t0.
    f.clock.setWallNow(t0.addSecs(1));
    c->identify("user-1");
    // These properties collide on purpose with the time, the "$insert_id" and the super property
    // that the client would otherwise supply.
    c->track("Dictation_completed", {{"duration_seconds", 1.25}, {"word_count", qint64(12)},
                                     {"time", qint64(1'700'000'000'000)}, {"$insert_id", QString("dictation_completed:x")},
                                     {"platform", QString("own")}});
    c->people().setOnce({{"first_live_dictation_at", t0}});
    c->people().increment("total_live_words", 12.0);
    c->people().unionWith("connected_apps", {"slack"});
    c->people().remove("connected_apps", "gmail");
    c->people().unset({"$email", "$name"});
    c->flush();
    // Records leave the queue only once the peer has accepted them, so an empty queue means the
    // peer's lists are complete and can be read.
    ASSERT_TRUE(waitUntil([&] { return c->queuedCount() == 0; }));
    EXPECT_TRUE(f.peer.sawCompressedBody());
    const QJsonObject batch = f.peer.batches().first();
    EXPECT_EQ(batch.value("token").toString(), token);
    EXPECT_EQ(batch.value("ip").toInt(), 0);

    const auto events = f.peer.events();
    ASSERT_EQ(f.peer.eventNames(), (QStringList{"App_opened", "Dictation_completed"}));
    const QJsonObject opened = events[0].value("properties").toObject();
    EXPECT_EQ(opened.value("launch_type"), "first_open");
    EXPECT_EQ(opened.value("app_build"), 812);
    EXPECT_EQ(opened.value("time").toInteger(), t0.toMSecsSinceEpoch());
    // Tracked before identify(), so it keeps the anonymous identity; the later event and the
    // people updates carry "user-1".
    EXPECT_TRUE(opened.value("distinct_id").toString().startsWith("$device:"));
    EXPECT_EQ(opened.value("$insert_id").toString().size(), 36);
    const QJsonObject done = events[1].value("properties").toObject();
    EXPECT_EQ(done.value("time").toInteger(), 1'700'000'000'000);
    EXPECT_EQ(done.value("$insert_id"), "dictation_completed:x");
    EXPECT_EQ(done.value("duration_seconds").toDouble(), 1.25);
    EXPECT_EQ(done.value("distinct_id"), "user-1");
    EXPECT_EQ(done.value("platform"), "own");  // the event's own property wins over a super property

    const auto people = f.peer.peopleUpdates();
    ASSERT_EQ(people.size(), 5);
    EXPECT_EQ(people[0].value("$distinct_id"), "user-1");
    EXPECT_EQ(people[0].value("$set_once").toObject().value("first_live_dictation_at"), "2025-10-09T08:53:20.123Z");
    EXPECT_EQ(people[1].value("$add").toObject().value("total_live_words").toDouble(), 12.0);
    EXPECT_EQ(people[2].value("$union").toObject().value("connected_apps").toArray(), QJsonArray{"slack"});
    EXPECT_EQ(people[3].value("$remove").toObject().value("connected_apps"), "gmail");
    EXPECT_EQ(people[4].value("$unset").toArray(), (QJsonArray{"$email", "$name"}));
    // Batches of at most three records, in order.
    EXPECT_EQ(f.peer.batches().size(), 3);
    EXPECT_FALSE(fileExists(f.dir.filePath("analytics-queue.jsonl")));
}

// Four different failures must all count as undelivered: an error status, a 2xx that is not JSON,
// a dropped connection, and JSON whose "accepted" is not a number.
TEST(HttpAnalyticsClient, FailedUploadsAreRetriedUntilEveryRecordLandsOnceInOrder) {
    Fixture f;
    auto c = f.client();
    f.peer.failNext(HttpReply::text(500, "down"));
    f.peer.failNext(HttpReply::text(200, "<html>not the answer</html>"));
    f.peer.failNext(HttpReply::drop());
    f.peer.failNext(HttpReply::json(200, R"({"accepted":"all"})"));
    for (int i = 0; i < 5; ++i) c->track(QStringLiteral("E%1").arg(i), {});
    c->flush();
    ASSERT_TRUE(f.peer.waitForAttempts(1));
    // The peer sees the attempt before the client has handled the reply, so the back-off has to be
    // awaited separately.
    ASSERT_TRUE(waitUntil([&] { return c->waitingToRetry(); }));
    c->flush();  // a flush during the back-off does not hammer the service
    EXPECT_EQ(f.peer.attempts(), 1);
    Duration delay = 5s;
    // Delays of 5, 10, 20 and 40 s get past the four failures; the bound of six rounds makes a
    // client that never recovers fail the test instead of hanging it.
    for (int round = 0; round < 6 && c->queuedCount() > 0; ++round) {
        EXPECT_EQ(c->queuedCount(), 5);
        // Stopping 1 ms short and then adding it pins the delay from both sides.
        f.clock.advance(delay - 1ms);
        EXPECT_TRUE(c->waitingToRetry());  // the delay doubles: not yet
        f.clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return c->waitingToRetry() || c->queuedCount() == 0; }));
        delay *= 2;
    }
    EXPECT_EQ(c->queuedCount(), 0);
    // Four failures and at least one success; how the five records are split into batches is left
    // open.
    EXPECT_GE(f.peer.attempts(), 5);
    EXPECT_EQ(f.peer.eventNames(), (QStringList{"E0", "E1", "E2", "E3", "E4"}));
}

TEST(HttpAnalyticsClient, RecordsOutliveTheProcessAndACorruptQueueFile) {
    Fixture f;
    {
        auto offline = f.client(f.unreachable());
        offline->track("First", {});
        offline->people().set("shortcut_key", QString("fn"));
        offline->track("Second", {});
        offline->flush();
        ASSERT_TRUE(waitUntil([&] { return offline->waitingToRetry(); }));
        EXPECT_EQ(offline->queuedCount(), 3);
    }
    // A crash part-way through a write, and junk from elsewhere, spoil some lines.
    QByteArray bytes = *readWholeFile(f.dir.filePath("analytics-queue.jsonl"));
    // Three bad lines go in after the first record and a cut-off one at the end, which makes the
    // four skipped lines expected below, with the three good records around them intact.
    bytes.insert(bytes.indexOf('\n') + 1, "\x01\x02garbage\n{\"type\":\"unknown\"}\n[1,2]\n");
    bytes += "{\"type\":\"event\",\"event\":\"Trunc";
    ASSERT_TRUE(writeFileAtomically(f.dir.filePath("analytics-queue.jsonl"), bytes));

    auto c = f.client();
    EXPECT_EQ(c->queuedCount(), 3);
    EXPECT_EQ(c->queue().skippedWhenLoading(), 4);
    c->track("Third", {});
    c->flush();
    ASSERT_TRUE(f.peer.waitForRecords(4));
    EXPECT_EQ(f.peer.eventNames(), (QStringList{"First", "Second", "Third"}));
    EXPECT_EQ(f.peer.peopleUpdates().size(), 1);
    // "First" and "Third" come from different clients, so equal ids show that the anonymous
    // identity was reloaded from the folder.
    EXPECT_EQ(f.peer.events()[0].value("properties").toObject().value("distinct_id"),
              f.peer.events()[2].value("properties").toObject().value("distinct_id"));
}

TEST(HttpAnalyticsClient, AFullDiskKeepsRecordsInMemory) {
    Fixture f;
    auto c = f.client(f.unreachable());
    c->track("Before", {});
    bool persistedWhileFull = true;
    {
        ScopedFileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        c->track("During", {});
        // Read while the limit holds, because the next successful write turns it true again.
        persistedWhileFull = c->queue().persisted();
    }
    EXPECT_FALSE(persistedWhileFull);
    EXPECT_EQ(c->queuedCount(), 2);
    c->track("After", {});  // room again: everything reaches the disk
    EXPECT_TRUE(c->queue().persisted());
    // This is the pointer's reset(), which destroys the client, not the client's own reset(). The
    // next client can then know the three events only from the file.
    c.reset();

    auto again = f.client();
    again->flush();
    ASSERT_TRUE(f.peer.waitForRecords(3));
    EXPECT_EQ(f.peer.eventNames(), (QStringList{"Before", "During", "After"}));
}

TEST(HttpAnalyticsClient, ARefusedRecordIsFoundAndLetGoAlone) {
    Fixture f;
    auto c = f.client();
    f.peer.failNext(HttpReply::text(400, "bad"), 2);  // the batch of three, then its first record alone
    for (int i = 0; i < 3; ++i) c->track(QStringLiteral("E%1").arg(i), {});
    c->flush();
    // The clock never moves here, so after a 400 the client must go on to the smaller batch, and
    // then past the dropped record, without a retry delay.
    ASSERT_TRUE(waitUntil([&] { return c->queuedCount() == 0; }));
    EXPECT_EQ(f.peer.eventNames(), (QStringList{"E1", "E2"}));
}

TEST(HttpAnalyticsClient, OptedOutMeansNothingIsKeptOrSent) {
    Fixture f;
    auto c = f.client(f.unreachable());
    c->track("Waiting", {});
    ASSERT_TRUE(fileExists(f.dir.filePath("analytics-queue.jsonl")));
    // The switch acts on a running client at once: the queue and its file are checked without
    // running the event loop.
    f.defaults.setBoolean(HttpAnalyticsClient::optOutKey, true);
    EXPECT_EQ(c->queuedCount(), 0);
    EXPECT_FALSE(fileExists(f.dir.filePath("analytics-queue.jsonl")));
    c->track("Ignored", {});
    c->people().set("k", true);
    EXPECT_EQ(c->queuedCount(), 0);

    // This client has a reachable peer, so only the opt-out can explain the absence of requests,
    // both on flush() and when the 60 s interval passes.
    auto fresh = f.client();
    fresh->track("Ignored", {});
    fresh->flush();
    f.clock.advance(60s);
    spinFor(100ms);
    EXPECT_EQ(f.peer.attempts(), 0);
}

TEST(HttpAnalyticsClient, UploadsOnlyToARealOrLoopbackAddress) {
    EXPECT_TRUE(HttpAnalyticsClient::isUsableIngestionURL(QUrl("https://ingest.example.com")));
    EXPECT_TRUE(HttpAnalyticsClient::isUsableIngestionURL(QUrl("http://127.0.0.1:8080")));
    EXPECT_TRUE(HttpAnalyticsClient::isUsableIngestionURL(QUrl("http://localhost")));
    // The refusals have separate causes: a placeholder host despite https, plain http to another
    // machine, and an empty address.
    EXPECT_FALSE(HttpAnalyticsClient::isUsableIngestionURL(QUrl("https://analytics.orvelle.invalid")));
    EXPECT_FALSE(HttpAnalyticsClient::isUsableIngestionURL(QUrl("http://ingest.example.com")));
    EXPECT_FALSE(HttpAnalyticsClient::isUsableIngestionURL(QUrl()));

    Fixture f;
    auto c = f.client("https://analytics.orvelle.invalid");
    c->track("E", {});
    c->flush();
    f.clock.advance(60s);
    spinFor(50ms);
    EXPECT_EQ(f.peer.attempts(), 0);
}

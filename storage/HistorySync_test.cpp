/*
 * Drives HistorySync through simulated devices that share a temporary cloud folder, and checks the
 * engine's queue, the published statuses, the local records and the log. A change in a store
 * reaches the sync object through the event loop, so tests run deliver() before they look at the
 * queue. syncNow then does a whole round against the folder, while sendRound and fetchRound do one
 * half of it, which lets a test stop between the two. Devices keep their own store and state file
 * and meet only in the folder. Later tests break, block or fill that folder and check that changes
 * stay queued.
 */
#include "storage/HistorySync.h"

#include "platform/Files.h"
#include "storage/HistoryCloudRecord.h"
#include "storage/testsupport/SyncFixtures.h"
#include "testing/EventLoop.h"
#include "testing/HostileFiles.h"
#include "testing/LocalFilesInMemory.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

using namespace orvelle::storage;
using namespace orvelle::storage::testsupport;
using namespace orvelle::platform::cloud;
using orvelle::testing::LogCapture;
using Status = HistorySyncStatus;

namespace {

const QString kHistorySyncCategory = "VoicePersistence.history.sync";

// Automatic sends and fetches wait on each device's own manual clock, which keeps them still.
struct SyncTest : ::testing::Test {
    // Members are built in the order declared, so the folder exists before both devices take its
    // path. They are destroyed in reverse, so the devices go before the folder is removed.
    QTemporaryDir cloudDir;
    Device a{cloudDir.path()}, b{cloudDir.path()};

    // Runs the events a store change has posted. Without this call a record just saved is not yet
    // in the engine's queue.
    static void deliver() { QCoreApplication::processEvents(); }
    static std::vector<QString> responses(const std::vector<HistoryRecord>& list) {
        std::vector<QString> out;
        for (const auto& r : list) out.push_back(r.response);
        return out;
    }
    // Builds the queue a test expects: one saveRecord per record, in the order given, under the
    // zone of this sync object. The vectors are compared element by element, so callers must list
    // the records in queue order or sort both sides.
    static std::vector<PendingRecordZoneChange> saves(HistorySync& sync, const std::vector<HistoryRecord>& records) {
        std::vector<PendingRecordZoneChange> out;
        for (const auto& r : records)
            out.push_back({PendingRecordZoneChange::Kind::saveRecord, HistoryCloudRecord::recordID(r.id, sync.zoneID())});
        return out;
    }
};

}  // namespace

// Both records are in the store before any sync object exists, so no change report leads to them.
// start() finds no saved state and has to queue the zone and read the whole history itself; record
// 2 comes before record 1.
TEST_F(SyncTest, FirstStartQueuesZoneAndEveryRecordThenStateResumes) {
    const auto r1 = makeRecord(a.userID, 1, "one"), r2 = makeRecord(a.userID, 2, "two");
    ASSERT_TRUE(a.store->save(r1));
    ASSERT_TRUE(a.store->save(r2));
    auto sync = a.makeSync();
    sync->start();
    ASSERT_NE(sync->engine(), nullptr);
    EXPECT_EQ(sync->engine()->pendingDatabaseChanges(),
              (std::vector<PendingDatabaseChange>{{PendingDatabaseChange::Kind::saveZone, sync->zoneID()}}));
    EXPECT_EQ(sync->engine()->pendingRecordZoneChanges(), saves(*sync, {r2, r1})) << "newest first";
    EXPECT_EQ(sync->zoneID().zoneName, "history-" + HistoryLocation::digestPrefix(a.userID));
    EXPECT_TRUE(a.statuses.empty()) << "the initial status is not published";
    auto* engine = sync->engine();
    sync->start();
    EXPECT_EQ(sync->engine(), engine) << "a second start changes nothing";

    syncNow(*sync);
    EXPECT_TRUE(sync->engine()->pendingRecordZoneChanges().empty());
    EXPECT_EQ(a.statuses, std::vector<Status>{Status::upToDate});
    // stop(false) leaves the state file behind, and the second object resumes from it with an
    // empty queue. stop(true) at the end of the test removes that file, which would make the next
    // start a first start again.
    sync->stop(false);
    EXPECT_TRUE(orvelle::platform::fileExists(a.state->url()));

    auto again = a.makeSync();
    again->start();
    EXPECT_TRUE(again->engine()->pendingRecordZoneChanges().empty()) << "a start with state queues nothing it knows";
    EXPECT_TRUE(again->engine()->pendingDatabaseChanges().empty());
    again->stop(true);
    EXPECT_FALSE(orvelle::platform::fileExists(a.state->url()));
}

// Rounds run one device after the other, because a device can fetch only what the other has
// already put in the folder. The sender's syncNow therefore comes first in each exchange.
TEST_F(SyncTest, TwoDevicesSeeEachOthersChanges) {
    auto syncA = a.makeSync(), syncB = b.makeSync();
    syncA->start();
    syncB->start();
    const auto r = makeRecord(a.userID, 10, "from A");
    ASSERT_TRUE(a.store->save(r));
    deliver();
    EXPECT_EQ(syncA->engine()->pendingRecordZoneChanges(), saves(*syncA, {r}));
    syncNow(*syncA);
    syncNow(*syncB);
    EXPECT_EQ(b.records(), std::vector<HistoryRecord>{r});
    // One fetch that brought one record counts as one remote change. The empty queue below matters
    // as much: if applying a fetched record queued it again, the two devices would send it back
    // and forth.
    EXPECT_EQ(b.remoteChanges, 1);
    EXPECT_TRUE(syncB->engine()->pendingRecordZoneChanges().empty()) << "fetched changes are not sent back";

    const auto s = makeRecord(b.userID, 20, "from B");
    ASSERT_TRUE(b.store->save(s));
    // B's new record and its deletion of A's record are queued together and travel in a single
    // round. A starts that round with r and ends it with s alone.
    ASSERT_TRUE(b.store->deleteRecord(r.id));
    deliver();
    syncNow(*syncB);
    syncNow(*syncA);
    EXPECT_EQ(a.records(), std::vector<HistoryRecord>{s});

    // Clearing everything on A deletes the zone; B loses its file with it.
    a.store->removeAll(true);
    deliver();
    EXPECT_EQ(syncA->engine()->pendingDatabaseChanges(),
              (std::vector<PendingDatabaseChange>{{PendingDatabaseChange::Kind::deleteZone, syncA->zoneID()}}));
    syncNow(*syncA);
    // The earlier fetch has already raised this count, so the zone deletion is measured against
    // its value just before the round.
    const int before = b.remoteChanges;
    syncNow(*syncB);
    EXPECT_FALSE(orvelle::platform::fileExists(b.store->fileURL()));
    EXPECT_EQ(b.remoteChanges, before + 1);
}

// Looks for three things in the bytes of the files in the folder: the response text, the
// application name and the zone name. The zone name is included because it carries the digest of
// the user ID. Hidden files are listed too.
TEST_F(SyncTest, NothingOfTheHistoryIsStoredInTheClear) {
    auto sync = a.makeSync();
    sync->start();
    ASSERT_TRUE(a.store->save(makeRecord(a.userID, 1, "a very private sentence", "SecretApp")));
    deliver();
    syncNow(*sync);
    for (const QString& name : QDir(cloudDir.path()).entryList(QDir::Files | QDir::Hidden)) {
        const QByteArray bytes = *orvelle::platform::readWholeFile(cloudDir.filePath(name));
        EXPECT_FALSE(bytes.contains("private")) << name.toStdString();
        EXPECT_FALSE(bytes.contains("SecretApp")) << name.toStdString();
        EXPECT_FALSE(bytes.contains(sync->zoneID().zoneName.toUtf8())) << name.toStdString();
    }
}

// Changes reported while stopped, or still in the feed at stop, reach the cloud at the next start.
TEST_F(SyncTest, ChangesMadeWhileStoppedStillReachTheCloud) {
    auto sync = a.makeSync();
    sync->start();
    // This round empties the queue and lets the state be kept, so what the next start queues can
    // come only from the two records saved below.
    syncNow(*sync);
    const auto inFeed = makeRecord(a.userID, 1, "in the feed at stop");
    ASSERT_TRUE(a.store->save(inFeed));
    // No deliver() comes before this stop, so the first record has been reported but not yet taken
    // into the engine's queue. The second is saved when no sync object is running at all. The next
    // start has to find both.
    sync->stop(false);  // before the queued change was delivered
    const auto whileStopped = makeRecord(a.userID, 2, "saved while stopped");
    ASSERT_TRUE(a.store->save(whileStopped));

    auto again = a.makeSync();
    again->start();
    auto pending = again->engine()->pendingRecordZoneChanges();
    // Both lists are sorted by record ID, so the comparison checks which changes are queued and
    // not their order.
    std::sort(pending.begin(), pending.end(), [](auto& x, auto& y) { return x.recordID < y.recordID; });
    auto expected = saves(*again, {inFeed, whileStopped});
    std::sort(expected.begin(), expected.end(), [](auto& x, auto& y) { return x.recordID < y.recordID; });
    EXPECT_EQ(pending, expected);
    syncNow(*again);
    auto syncB = b.makeSync();
    syncB->start();
    syncNow(*syncB);
    EXPECT_EQ(b.records().size(), 2u);
}

// The sync object is made but never started, so it has no engine. The missing journal shows that
// syncNow did not touch the folder either, rather than failing halfway through a round.
TEST_F(SyncTest, NotRunningQueuesNothingAndSyncNowDoesNothing) {
    auto sync = a.makeSync();
    ASSERT_TRUE(a.store->save(makeRecord(a.userID, 1, "x")));
    deliver();
    syncNow(*sync);
    EXPECT_EQ(sync->engine(), nullptr);
    EXPECT_FALSE(orvelle::platform::fileExists(cloudDir.filePath("journal")));
}

// A missing account and a restricted one both publish noAccount. The two statuses that leave the
// question open publish nothing, so a passing doubt about the account is not shown as a sign-out.
TEST_F(SyncTest, AccountStatusAtStart) {
    struct Case {
        AccountStatus account;
        std::vector<Status> published;
    };
    for (const Case& c : {Case{AccountStatus::noAccount, {Status::noAccount}}, Case{AccountStatus::restricted, {Status::noAccount}},
                          Case{AccountStatus::couldNotDetermine, {}}, Case{AccountStatus::temporarilyUnavailable, {}}}) {
        // Every case gets its own folder and device, so an account status set for one case cannot
        // carry over into the next.
        QTemporaryDir cloud;
        Device d(cloud.path());
        d.cloud->setAccount(c.account);
        auto sync = d.makeSync();
        sync->start();
        settle(*sync);
        EXPECT_EQ(d.statuses, c.published) << int(c.account);
        sync->stop(false);
        if (c.account == AccountStatus::noAccount) {
            // The same object is started a second time, now with an account. Its list then ends in
            // starting, which replaces the noAccount it had published before.
            d.cloud->setAccount(AccountStatus::available);
            // A new object starts at `starting`; only an object that had concluded noAccount republishes it.
            sync->start();
            settle(*sync);
            ASSERT_FALSE(d.statuses.empty());
            EXPECT_EQ(d.statuses.back(), Status::starting);
            sync->stop(false);
        }
    }
    Device d(cloudDir.path());
    // Here the question itself fails instead of returning a status. The failure leaves one log
    // line and no published status.
    d.cloud->failAccountStatus(CloudError{CloudError::Code::networkFailure, "offline", {}});
    auto sync = d.makeSync();
    LogCapture logs;
    sync->start();
    settle(*sync);
    EXPECT_EQ(logs.messages(kHistorySyncCategory), QStringList{"sync folder status unavailable — offline"});
    EXPECT_TRUE(d.statuses.empty());
}

// "Up to date" says the other devices' history is here: only a fetch that read the folder's journal
// concludes it, and entries it could not open are counted and told, not passed over.
TEST_F(SyncTest, UpToDateOnlyAfterReadingTheJournalAndUnreadableEntriesAreTold) {
    auto sync = a.makeSync();
    sync->start();
    ASSERT_TRUE(sendRound(*sync->engine()));
    EXPECT_TRUE(a.statuses.empty()) << "a send alone read nothing of the other devices";

    // Another passphrase's computer, and a line damaged on its way through a file-sync tool.
    FolderCloudDatabase stranger(cloudDir.path(), QByteArray(32, '\x33'));
    // saveZone returns an optional error, so false means the save went through. The same holds for
    // the other direct calls on a cloud database in these tests.
    ASSERT_FALSE(stranger.saveZone(sync->zoneID(), "stranger"));
    QFile journal(QDir(cloudDir.path()).filePath("journal"));
    ASSERT_TRUE(journal.open(QIODevice::Append));
    // The newline makes this an entry of its own. Together with the stranger's zone save it brings
    // the count of unreadable entries to 2.
    journal.write("bm90IGEgc2VhbGVkIGxpbmU=\n");
    journal.close();

    LogCapture logs;
    syncNow(*sync);
    EXPECT_EQ(a.statuses, std::vector<Status>{Status::partlyUnreadable});
    EXPECT_EQ(sync->unreadableEntries(), 2);
    EXPECT_EQ(logs.messages(kHistorySyncCategory), QStringList{"2 of the sync folder's entries could not be read"});
    // The journal still holds the same two unreadable entries, so the count stays at 2 and neither
    // a status nor a log line is added.
    syncNow(*sync);
    EXPECT_EQ(a.statuses.size(), 1u) << "told once while the count holds";
    EXPECT_EQ(logs.messages(kHistorySyncCategory).size(), 1);

    // A third unreadable entry raises the count from 2 to 3. The status is published again
    // although its value is the same, so a new count is enough to tell the user once more.
    ASSERT_FALSE(stranger.saveZone(HistoryCloudRecord::zoneID("user-9"), "stranger"));
    syncNow(*sync);
    EXPECT_EQ(a.statuses, (std::vector<Status>{Status::partlyUnreadable, Status::partlyUnreadable}));
    EXPECT_EQ(sync->unreadableEntries(), 3);

    // Gone from the folder (the journal started afresh): up to date again.
    ASSERT_TRUE(QFile::remove(journal.fileName()));
    // The second device starts a new journal with entries the first can open. The first device's
    // next fetch then reads a journal without foreign lines, and its count falls from 3 to 0.
    auto fresh = b.makeSync();
    fresh->start();
    syncNow(*fresh);
    syncNow(*sync);
    EXPECT_EQ(a.statuses.back(), Status::upToDate);
    EXPECT_EQ(sync->unreadableEntries(), 0);
}

// syncNow fetches before it sends, and a failed fetch ends the round. The zone save queued by
// start() is therefore still pending, and the log has one line for the round, not one for each
// half.
TEST_F(SyncTest, FailedFetchInSyncNowSendsNothing) {
    auto sync = a.makeSync();
    sync->start();
    a.cloud->setReachable(false);
    LogCapture logs;
    syncNow(*sync);
    EXPECT_EQ(logs.messages(kHistorySyncCategory), QStringList{"sync now failed — Network unavailable"});
    EXPECT_FALSE(sync->engine()->pendingDatabaseChanges().empty());
}

TEST_F(SyncTest, ServerVersionWinsAConflict) {
    auto syncA = a.makeSync(), syncB = b.makeSync();
    syncA->start();
    syncB->start();
    const auto r = makeRecord(a.userID, 5, "shared", "Mail");
    ASSERT_TRUE(a.store->save(r));
    deliver();
    syncNow(*syncA);
    // The copy keeps the record's id and differs only in its application: Mail in the cloud, Notes
    // on B. The same id is what turns the two saves into a conflict.
    auto mine = r;
    mine.application = "Notes";
    ASSERT_TRUE(b.store->save(mine));
    // The next step is a send alone. syncNow would fetch A's version first, and B's save would no
    // longer meet a version it does not know.
    deliver();
    (void)sendRound(*syncB->engine());  // B sends before it fetched A's version
    EXPECT_EQ(b.records(), std::vector<HistoryRecord>{r}) << "the server's version replaced B's";
    EXPECT_EQ(b.remoteChanges, 1);
    // The losing save must leave the queue, or B would offer its old version again in every later
    // round.
    EXPECT_TRUE(syncB->engine()->pendingRecordZoneChanges().empty());
}

TEST_F(SyncTest, QuotaSetsStorageFullUntilASaveGetsThrough) {
    auto sync = a.makeSync();
    sync->start();
    // The first round runs without a quota, so the zone is made and upToDate is published before
    // storage runs out.
    syncNow(*sync);
    // A quota of 0 refuses every record save, and -1 further down lifts the limit.
    a.cloud->setRecordQuota(0);
    const auto r = makeRecord(a.userID, 1, "x");
    ASSERT_TRUE(a.store->save(r));
    deliver();
    syncNow(*sync);
    EXPECT_EQ(a.statuses, (std::vector<Status>{Status::upToDate, Status::storageFull}));
    // The refused save stays queued, so it goes out without any new change once there is room. A
    // fetch that works in between does not clear storageFull, because it says nothing about room
    // for a save.
    EXPECT_EQ(sync->engine()->pendingRecordZoneChanges(), saves(*sync, {r})) << "stays queued";
    (void)fetchRound(*sync->engine());
    EXPECT_EQ(sync->status(), Status::storageFull);
    a.cloud->setRecordQuota(-1);
    syncNow(*sync);
    EXPECT_EQ(a.statuses.back(), Status::upToDate);
}

// The zone disappears from the cloud without this device knowing. The first send finds it missing,
// queues a saveZone and keeps the record queued; the second makes the zone and delivers the
// record.
TEST_F(SyncTest, MissingZoneIsMadeAgainUnlessDeleting) {
    auto sync = a.makeSync();
    sync->start();
    syncNow(*sync);
    a.cloud->removeZoneOnServer(sync->zoneID(), ZoneDeletion::Reason::deleted);
    const auto r = makeRecord(a.userID, 1, "x");
    ASSERT_TRUE(a.store->save(r));
    // What follows is a send alone, because syncNow would fetch first and meet the deletion
    // itself. A fetched zone deletion removes the local history file, as the test with two devices
    // shows.
    deliver();
    (void)sendRound(*sync->engine());
    EXPECT_EQ(sync->engine()->pendingDatabaseChanges(),
              (std::vector<PendingDatabaseChange>{{PendingDatabaseChange::Kind::saveZone, sync->zoneID()}}));
    EXPECT_EQ(sync->engine()->pendingRecordZoneChanges(), saves(*sync, {r}));
    (void)sendRound(*sync->engine());
    EXPECT_TRUE(sync->engine()->pendingRecordZoneChanges().empty());
}

// The reason given for a lost zone decides what happens to the local history. After
// encryptedDataReset the file is kept and its records are queued again; after purged the file is
// removed. Fetching without sending leaves the queue filled, so it can be checked.
TEST_F(SyncTest, ZoneResetQueuesEverythingAgain) {
    auto syncA = a.makeSync();
    syncA->start();
    const auto r = makeRecord(a.userID, 1, "x");
    ASSERT_TRUE(a.store->save(r));
    deliver();
    syncNow(*syncA);
    a.cloud->removeZoneOnServer(syncA->zoneID(), ZoneDeletion::Reason::encryptedDataReset);
    (void)fetchRound(*syncA->engine());
    EXPECT_EQ(syncA->engine()->pendingRecordZoneChanges(), saves(*syncA, {r}));
    EXPECT_TRUE(orvelle::platform::fileExists(a.store->fileURL())) << "a reset keeps the local history";
    a.cloud->removeZoneOnServer(syncA->zoneID(), ZoneDeletion::Reason::purged);
    (void)fetchRound(*syncA->engine());
    EXPECT_FALSE(orvelle::platform::fileExists(a.store->fileURL()));
}

TEST_F(SyncTest, AccountEvents) {
    auto sync = a.makeSync();
    sync->start();
    syncNow(*sync);
    // The account disappears between two rounds, not before a start, so the running object has to
    // learn of it during syncNow.
    a.cloud->setAccount(AccountStatus::noAccount);
    syncNow(*sync);
    EXPECT_EQ(sync->status(), Status::noAccount);
    // A different account may have none of this history, so the object goes back to starting and
    // queues its changes anew. The fetch that follows brings it to upToDate, which gives the four
    // statuses in the list.
    a.cloud->setAccount(AccountStatus::available, "someone-else");
    (void)fetchRound(*sync->engine());
    EXPECT_EQ(a.statuses, (std::vector<Status>{Status::upToDate, Status::noAccount, Status::starting, Status::upToDate}));
    EXPECT_FALSE(sync->engine()->pendingDatabaseChanges().empty()) << "sign-in queues everything again";
}

TEST_F(SyncTest, RefusedFetchedChangesDropTheState) {
    auto syncA = a.makeSync(), syncB = b.makeSync();
    syncA->start();
    syncB->start();
    // B completes a round first, so it has a state file that the refused fetch can remove.
    syncNow(*syncB);
    ASSERT_TRUE(a.store->save(makeRecord(a.userID, 1, "x")));
    deliver();
    syncNow(*syncA);
    // B's history file now holds bytes the store cannot read, so the fetched record cannot be
    // applied to it. Keeping the engine state would mark that record as received, and B would
    // never ask for it again.
    orvelle::platform::writeFileAtomically(b.store->fileURL(), "unreadable");
    LogCapture logs;
    syncNow(*syncB);
    // value(0) gives an empty string when nothing was logged, so the test fails with its message
    // instead of reading past the end of the list.
    EXPECT_TRUE(logs.messages(kHistorySyncCategory).value(0).startsWith("fetched history not applied; will refetch on next start — "))
        << logs.messages(kHistorySyncCategory).join("|").toStdString();
    EXPECT_FALSE(orvelle::platform::fileExists(b.state->url()));
    // A later round in the same run must not write the state back, or the next start would resume
    // after the record that was not applied. The unreadable history file itself is left as it was.
    syncNow(*syncB);
    EXPECT_FALSE(orvelle::platform::fileExists(b.state->url())) << "no state is saved after a refused apply";
    EXPECT_EQ(*orvelle::platform::readWholeFile(b.store->fileURL()), QByteArray("unreadable"));
}

TEST_F(SyncTest, BatchDropsSavesWhoseRecordIsGoneAndSendsTheNewestDuplicate) {
    auto sync = a.makeSync();
    sync->start();
    const auto gone = makeRecord(a.userID, 1, "gone");
    // This record is queued but was never put in the store, so the batch has nothing to send for
    // it and takes it out of the queue.
    sync->engine()->addPendingRecordZoneChanges(saves(*sync, {gone}));
    auto older = makeRecord(a.userID, 1, "older");
    auto newer = older;
    newer.timestamp = 2;
    newer.response = "newer";
    // Both entries share one id, so the file holds the same record twice. The batch sends a single
    // record for that id, the one with timestamp 2.
    ASSERT_TRUE(a.store->write({older, newer}));
    sync->engine()->addPendingRecordZoneChanges(saves(*sync, {older}));
    auto batch = sync->nextRecordZoneChangeBatch({}, *sync->engine());
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->recordsToSave.size(), 1u);
    EXPECT_EQ(HistoryCloudRecord::historyRecord(batch->recordsToSave[0], a.userID)->response, "newer");
    // Building a batch drops the save without a record but keeps the one it is about to send. That
    // one must stay until the cloud has answered, or a failed send would lose it.
    EXPECT_EQ(sync->engine()->pendingRecordZoneChanges(), saves(*sync, {older}));
    SendChangesContext otherZone;
    // The queue still holds a save, but it belongs to another zone than the one this send is
    // limited to, so there is no batch.
    otherZone.options.scope.zoneIDs = std::set<ZoneID>{ZoneID{"elsewhere"}};
    EXPECT_FALSE(sync->nextRecordZoneChangeBatch(otherZone, *sync->engine()));
}

// The cases run in sequence on one device and lean on the state file each one leaves behind. The
// first begins with a state from a finished sync, and the offline case removes the file again
// before the last one starts.
TEST_F(SyncTest, DeleteCloudHistory) {
    auto syncA = a.makeSync();
    syncA->start();
    ASSERT_TRUE(a.store->save(makeRecord(a.userID, 1, "x")));
    deliver();
    syncNow(*syncA);
    syncA->stop(false);

    // Never started: a manual engine sends only the zone deletion, then everything is stopped.
    auto deleter = a.makeSync();
    // The record is saved when no sync is running and must not slip out along with the deletion.
    // B's empty history after its own round shows that it did not.
    ASSERT_TRUE(a.store->save(makeRecord(a.userID, 2, "queued but dropped")));
    EXPECT_TRUE(deleteCloudHistory(*deleter));
    EXPECT_EQ(deleter->engine(), nullptr);
    EXPECT_FALSE(deleter->isDeleting());
    EXPECT_FALSE(orvelle::platform::fileExists(a.state->url()));
    auto syncB = b.makeSync();
    syncB->start();
    syncNow(*syncB);
    EXPECT_TRUE(b.records().empty());

    // Offline: the deletion stays pending, the state goes, and the caller is told.
    auto offline = a.makeSync();
    offline->start();
    a.cloud->setReachable(false);
    EXPECT_EQ(deleteCloudHistory(*offline).error().kind, HistorySyncFailure::Case::cloudUnreachable);
    EXPECT_FALSE(orvelle::platform::fileExists(a.state->url()));
    a.cloud->setReachable(true);

    // A failing send passes its error on and keeps the state.
    auto failing = a.makeSync();
    failing->start();
    // start() has already written a state file here, after the offline case removed the last one.
    // That makes the final check meaningful: the file was there before the failure and is still
    // there afterwards.
    ASSERT_TRUE(orvelle::platform::fileExists(a.state->url()));
    a.cloud->failNextChange(CloudError{CloudError::Code::internalError, "boom", {}});
    auto result = deleteCloudHistory(*failing);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().engineError->description, "boom");
    EXPECT_FALSE(failing->isDeleting());
    EXPECT_TRUE(orvelle::platform::fileExists(a.state->url()));
}

// No send is requested by hand. The queue stays filled until the device's manual clock moves on by
// three seconds, and then empties by itself.
TEST_F(SyncTest, AutomaticSyncSendsAfterADelay) {
    auto sync = a.makeSync();
    sync->start();
    a.clock.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(a.store->save(makeRecord(a.userID, 1, "x")));
    deliver();
    EXPECT_FALSE(sync->engine()->pendingRecordZoneChanges().empty());
    a.clock.advance(std::chrono::seconds(3));
    // The clock starts the send, but the folder is worked on aside, so the event loop has to turn
    // until the result comes back.
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return sync->engine()->pendingRecordZoneChanges().empty(); }));
}

// Fetched changes of other zones, of other record types or with names that are not ids never reach
// the store; a deletion of another zone's zone does nothing.
TEST_F(SyncTest, FetchedChangesOutsideTheHistoryAreSkipped) {
    auto sync = a.makeSync();
    sync->start();
    // The four changes below are built so that each is wrong in one respect: the zone, the record
    // type, the record name, and the zone of a deletion. A filter that missed one of these checks
    // would let that change through to the store.
    const auto r = makeRecord(a.userID, 1, "x");
    CloudRecord otherZone = HistoryCloudRecord::makeRecord(r, ZoneID{"history-0000000000000000"});
    CloudRecord otherType = HistoryCloudRecord::makeRecord(r, sync->zoneID());
    otherType.recordType = "Note";
    const RecordDeletion notAnID{RecordID{"not-a-uuid", sync->zoneID()}, "HistoryEntry"};
    const RecordDeletion otherZoneDeletion{HistoryCloudRecord::recordID(r.id, ZoneID{"elsewhere"}), "HistoryEntry"};
    // The events are passed straight to the handler, because a normal round would not produce such
    // a mix.
    sync->handleEvent(event::FetchedRecordZoneChanges{{otherZone, otherType}, {notAnID, otherZoneDeletion}}, *sync->engine());
    sync->handleEvent(event::FetchedDatabaseChanges{{}, {{ZoneID{"elsewhere"}, ZoneDeletion::Reason::deleted}}},
                      *sync->engine());
    EXPECT_EQ(a.remoteChanges, 0);
    EXPECT_FALSE(orvelle::platform::fileExists(a.store->fileURL())) << "the store was not called";

    // The same record with the right zone and type is applied, so the changes above were skipped
    // for what was wrong with them and not because the handler was idle.
    sync->handleEvent(event::FetchedRecordZoneChanges{{HistoryCloudRecord::makeRecord(r, sync->zoneID())}, {}},
                      *sync->engine());
    EXPECT_EQ(a.records(), std::vector<HistoryRecord>{r});
    EXPECT_EQ(a.remoteChanges, 1);
}

TEST_F(SyncTest, RefusalsAndUnreadableHistoryAreLogged) {
    auto sync = a.makeSync();
    sync->start();
    syncNow(*sync);
    const auto r = makeRecord(a.userID, 1, "x");
    const RecordID id = HistoryCloudRecord::recordID(r.id, sync->zoneID());
    const auto err = [](CloudError::Code code) { return CloudError{code, "refused", {}}; };
    LogCapture logs;
    sync->handleEvent(event::SentDatabaseChanges{{}, {{sync->zoneID(), err(CloudError::Code::zoneBusy)}}, {}, {}},
                      *sync->engine());
    event::SentRecordZoneChanges sent;
    // Of the two failed saves the one with internalError is logged, as 1, and the network failure
    // is not. Of the two failed deletions the one with zoneBusy is logged, as 23, and the unknown
    // item is not, since there is nothing left to delete.
    sent.failedRecordSaves = {{HistoryCloudRecord::makeRecord(r, sync->zoneID()), err(CloudError::Code::internalError)},
                              {HistoryCloudRecord::makeRecord(r, sync->zoneID()), err(CloudError::Code::networkFailure)}};
    sent.failedRecordDeletes = {{id, err(CloudError::Code::unknownItem)}, {id, err(CloudError::Code::zoneBusy)}};
    sync->handleEvent(sent, *sync->engine());
    EXPECT_EQ(logs.messages(kHistorySyncCategory), (QStringList{"zone save failed — 23", "history entry not sent — 1",
                                                     "history deletion not sent — 23"}));
    // The events did not come from the engine's own send, so an empty queue shows that the handler
    // itself added nothing.
    EXPECT_TRUE(sync->engine()->pendingRecordZoneChanges().empty()) << "nothing is queued again";

    // A history that cannot be read: the batch keeps its pending changes, a first start keeps the zone.
    orvelle::platform::writeFileAtomically(a.store->fileURL(), "unreadable");
    sync->engine()->addPendingRecordZoneChanges({{PendingRecordZoneChange::Kind::saveRecord, id}});
    LogCapture more;
    // Compare a record that is missing from a readable history, whose save is dropped. Here nobody
    // can tell whether the record still exists, so the change has to stay queued.
    EXPECT_FALSE(sync->nextRecordZoneChangeBatch({}, *sync->engine()));
    EXPECT_EQ(sync->engine()->pendingRecordZoneChanges().size(), 1u);
    // Removing the state makes the following start a first start, the one that reads the whole
    // history. It cannot read this one, so it queues the zone without any records.
    sync->stop(true);
    auto first = a.makeSync();
    first->start();
    EXPECT_EQ(first->engine()->pendingDatabaseChanges(),
              (std::vector<PendingDatabaseChange>{{PendingDatabaseChange::Kind::saveZone, first->zoneID()}}));
    EXPECT_TRUE(more.messages(kHistorySyncCategory).contains("could not read local history to send a batch"));
    EXPECT_TRUE(more.messages(kHistorySyncCategory).contains("could not read local history to send — notOurs"));
}

// A cloud folder that cannot be used is never worked on unlocked nor passed over in silence: each
// failure is logged by the folder and comes back as the engine's error, and the changes stay queued.
TEST_F(SyncTest, AnUnusableCloudFolderIsReportedAndKeepsChangesQueued) {
    auto sync = a.makeSync();
    sync->start();
    ASSERT_TRUE(a.store->save(makeRecord(a.userID, 1, "x")));
    deliver();
    const QString lock = QDir(cloudDir.path()).filePath(".lock");
    (void)orvelle::platform::removeFile(lock);
    ASSERT_TRUE(QDir().mkpath(lock));  // a lock file that cannot be opened
    LogCapture logs;
    // The lock is taken before other work in the folder, so a fetch, a send and a change of
    // account all fail with the same cause. Both queues must still be filled afterwards.
    syncNow(*sync);
    auto fetched = fetchRound(*sync->engine());
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().code, CloudError::Code::serviceUnavailable);
    auto sent = sendRound(*sync->engine());
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().description.startsWith("cloud folder lock could not be opened — "));
    EXPECT_FALSE(sync->engine()->pendingDatabaseChanges().empty());
    EXPECT_FALSE(sync->engine()->pendingRecordZoneChanges().empty());
    EXPECT_TRUE(logs.messages(kHistorySyncCategory).value(0).startsWith("sync now failed — cloud folder lock could not be opened — "))
        << logs.messages(kHistorySyncCategory).join('\n').toStdString();
    EXPECT_TRUE(logs.messages("VoicePlatform.cloud").value(0).startsWith("cloud folder lock could not be opened — "));
    EXPECT_EQ(a.cloud->setAccount(AccountStatus::noAccount)->code, CloudError::Code::serviceUnavailable);

    // Failed writes: the journal and the account file cannot be replaced.
    ASSERT_TRUE(QDir(lock).removeRecursively());
    const QString journal = QDir(cloudDir.path()).filePath("journal");
    (void)orvelle::platform::removeFile(journal);
    ASSERT_TRUE(QDir().mkpath(journal));
    // True means an error came back: with a directory in the journal's place, the removal cannot
    // be written.
    EXPECT_TRUE(a.cloud->removeZoneOnServer(sync->zoneID(), ZoneDeletion::Reason::deleted));
    ASSERT_FALSE(sendRound(*sync->engine()));
    ASSERT_TRUE(QDir(journal).removeRecursively());
    // This makes account.json a directory with an entry in it, so no file can be put in its place.
    // Setting the quota then returns an error, and asking for the account status fails as well.
    ASSERT_TRUE(QDir().mkpath(QDir(cloudDir.path()).filePath("account.json/x")));
    EXPECT_TRUE(a.cloud->setRecordQuota(10));
    EXPECT_FALSE(a.cloud->accountStatus());
    ASSERT_TRUE(QDir(QDir(cloudDir.path()).filePath("account.json")).removeRecursively());

    // Once the folder is usable again, the queued changes go out.
    EXPECT_TRUE(sendRound(*sync->engine()));
    EXPECT_TRUE(sync->engine()->pendingRecordZoneChanges().empty());
}

// The engine's saved state is read strictly: one that does not read whole is dropped (the device starts
// afresh and fetches everything again), never half taken over.
TEST_F(SyncTest, AnEngineStateThatDoesNotReadStartsAfresh) {
    CloudSyncEngine first({a.cloud, std::nullopt, nullptr, false}, a.clock);
    first.addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, ZoneID{"z"}}});
    // A sound state is taken over first, with the same device ID and the same pending zone save.
    // This shows that the fresh start further down is due to the damaged state and not to how the
    // engine is built.
    CloudSyncEngine resumed({a.cloud, first.serialization(), nullptr, false}, a.clock);
    EXPECT_EQ(resumed.deviceID(), first.deviceID());
    EXPECT_EQ(resumed.pendingDatabaseChanges(), first.pendingDatabaseChanges());

    LogCapture logs;
    // The text is a well-formed JSON object, so FileHistorySyncState::load() would let it through.
    // Refusing it is left to the engine, which looks at the fields.
    const QByteArray damaged =
        R"({"device":"d","token":"7","account":"local","accountKnown":true,)"
        R"("pendingRecordZone":[],"pendingDatabase":[{"z":"z","o":"o","delete":1}],"known":[]})";
    CloudSyncEngine engine({a.cloud, StateSerialization{damaged}, nullptr, false}, a.clock);
    // The device ID could have been read on its own, but it is dropped with the rest. Keeping it
    // while the pending changes are lost would be the half state this test rules out.
    EXPECT_NE(engine.deviceID(), "d");
    EXPECT_TRUE(engine.pendingDatabaseChanges().empty());
    EXPECT_EQ(logs.messages("VoicePlatform.cloud"), QStringList{"sync engine state could not be read — starting afresh"});
}

namespace {
// Measures the folder's work: the devices' own files go to memory before the fixture makes them.
struct SyncStallTest : orvelle::testing::LocalFilesInMemory, SyncTest {};
}  // namespace

// The folder is worked on aside: a long journal, a lock another computer holds for as long as it likes.
// Meanwhile the event loop (the window) keeps turning, and the round ends once the folder lets it.
TEST_F(SyncStallTest, TheEventLoopKeepsAnsweringWhileTheFolderIsSlowOrHeld) {
    using namespace std::chrono_literals;
    // A few frames on a quiet machine (bench/sync_fetch_bench measures it); the bound leaves room for a
    // loaded two-core test machine and still catches the second and more that replaying on this thread took.
    constexpr auto kLongestStall = 250ms;
    using orvelle::testing::longestStallUntil;
    auto sync = a.makeSync();
    sync->start();
    ASSERT_TRUE(a.store->save(makeRecord(a.userID, 1, "x")));
    deliver();
    syncNow(*sync);
    auto other = b.makeSync();
    other->start();

    // 40,000 entries: the same save again and again, each read and opened at every fetch.
    const QString journal = QDir(cloudDir.path()).filePath("journal");
    // trimmed() removes the final newline, which would otherwise make the last element of the
    // split an empty one. The newline is put back so that the repeated entries stay one to a line.
    const QByteArray entry = orvelle::platform::readWholeFile(journal)->trimmed().split('\n').last() + '\n';
    ASSERT_TRUE(orvelle::platform::appendToRegularFile(journal, entry.repeated(40000)));
    std::optional<std::expected<void, CloudError>> fetched;
    const auto fetchFromTheLoop = [&] {
        // Clearing the old result first makes has_value() speak for this round and not for the one
        // before.
        fetched.reset();
        // The call is queued so that it runs inside the loop being measured; if starting the fetch
        // blocked, that would count as a stall too. The lambdas hold references to locals of the
        // test, which therefore has to wait for each round to end.
        QMetaObject::invokeMethod(qApp, [&] { other->engine()->fetchChanges([&](auto r) { fetched = r; }); }, Qt::QueuedConnection);
    };
    fetchFromTheLoop();
    const auto longJournal = longestStallUntil([&] { return fetched.has_value(); }, 60s);
    ASSERT_TRUE(fetched && *fetched);
    EXPECT_LT(longJournal, kLongestStall);
    // The same save read more than 40,000 times still leaves a single record.
    EXPECT_EQ(responses(b.records()), std::vector<QString>{"x"});

    // Another process holds the folder's lock until it is told to let go (or 20 s have passed).
    QProcess holder;
    // flock holds the lock for as long as its command runs, and cat runs until its input is
    // closed. The timeout ends it after 20 seconds if the test never gets that far.
    holder.start("flock", {QDir(cloudDir.path()).filePath(".lock"), "timeout", "20", "cat"});
    ASSERT_TRUE(holder.waitForStarted());
    // The fetch may start only once the other process really has the lock; otherwise it could
    // finish before there was anything to wait for.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return orvelle::testing::listsFlock(holder.processId(), false); }));
    fetchFromTheLoop();
    const auto held = longestStallUntil([&] { return orvelle::testing::listsFlock(QCoreApplication::applicationPid(), true); });
    EXPECT_TRUE(orvelle::testing::listsFlock(QCoreApplication::applicationPid(), true)) << "the fetch waits for the lock";
    EXPECT_LT(held, kLongestStall);
    EXPECT_FALSE(fetched.has_value());
    // Closing the input ends cat, and with it flock and its lock. The waiting fetch can then go on
    // and must finish without an error.
    holder.closeWriteChannel();
    const auto released = longestStallUntil([&] { return fetched.has_value(); }, 60s);
    ASSERT_TRUE(fetched && *fetched);
    EXPECT_LT(released, kLongestStall);
    holder.waitForFinished();
}

// A journal that is no file (a pipe standing for a mount that hangs, a link to an endless device) is
// refused at once and logged, the changes stay queued, and nothing is written into it.
TEST_F(SyncTest, AJournalThatIsNoFileIsRefusedAndNeverWritten) {
    using namespace std::chrono_literals;
    for (const auto& hostile : orvelle::testing::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        QTemporaryDir folder;
        Device device(folder.path());
        auto sync = device.makeSync();
        sync->start();
        ASSERT_TRUE(device.store->save(makeRecord(device.userID, 1, "x")));
        deliver();
        const QString journal = QDir(folder.path()).filePath("journal");
        ASSERT_TRUE(orvelle::testing::makeHostileFile(journal, hostile.kind));

        LogCapture logs;
        std::optional<std::expected<void, CloudError>> fetched, sentNow;
        // Both calls are made in one queued event, the fetch before the send. Waiting for the send
        // is therefore enough, and the next check makes sure the fetch has ended too.
        QMetaObject::invokeMethod(qApp, [&] {
            sync->engine()->fetchChanges([&](auto r) { fetched = r; });
            sync->engine()->sendChanges({}, [&](auto r) { sentNow = r; });
        }, Qt::QueuedConnection);
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return sentNow.has_value(); })) << "blocked";
        ASSERT_TRUE(fetched);
        ASSERT_FALSE(*fetched);
        EXPECT_EQ(fetched->error().code, CloudError::Code::serviceUnavailable);
        EXPECT_TRUE(fetched->error().description.startsWith("cloud journal could not be read — refused "));
        EXPECT_TRUE(fetched->error().description.endsWith("not a regular file"));
        EXPECT_FALSE(*sentNow);
        EXPECT_TRUE(logs.messages("VoicePlatform.cloud").value(0).startsWith("cloud journal could not be read — refused "));
        EXPECT_FALSE(sync->engine()->pendingRecordZoneChanges().empty()) << "kept for when the folder is sound";
        EXPECT_EQ(device.statuses.back(), Status::folderUnreadable);
        // This check looks at the journal without an engine, and it too must come back with no
        // instead of waiting on the pipe or reading without end.
        EXPECT_FALSE(FolderCloudDatabase::holdsEntriesSealedWith(folder.path(), testContainerKey()));
        // isFile() follows links, so the link has to be asked about separately. The check fails if
        // an ordinary file was put where the pipe or link stood.
        const QFileInfo info(journal);
        EXPECT_FALSE(info.isFile() && !info.isSymLink()) << "still what it was";
        if (hostile.kind == orvelle::testing::HostileFile::Kind::fifo) {
            // Nothing waits in the pipe.
            const int fd = ::open(QFile::encodeName(journal).constData(), O_RDONLY | O_NONBLOCK);
            char byte;
            EXPECT_LE(::read(fd, &byte, 1), 0);
            ::close(fd);
        }
        // Once a journal is there again, the queued changes go out and the status follows.
        ASSERT_TRUE(QFile::remove(journal));
        syncNow(*sync);
        syncNow(*sync);
        EXPECT_EQ(device.statuses.back(), Status::upToDate);
        EXPECT_TRUE(sync->engine()->pendingRecordZoneChanges().empty());
        sync->stop(false);
    }
}

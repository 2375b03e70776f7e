#include "storage/HistorySyncCoordinator.h"

#include "platform/Files.h"
#include "storage/HistoryCloudRecord.h"
#include "storage/HistoryServices.h"
#include "storage/testsupport/SyncFixtures.h"
#include "testing/FileMode.h"
#include "testing/EventLoop.h"
#include "testing/HangingFolder.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle::storage;
using namespace orvelle::storage::testsupport;
using namespace orvelle::platform::cloud;
using orvelle::testing::LogCapture;
using Status = HistorySyncStatus;

namespace {

const QString kHistorySyncCoordinatorCategory = "VoicePersistence.history.sync";

// Until the chosen folder has been looked at and opened (aside) and the synchronisation started.
void opened(const HistorySyncCoordinator& c) {
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !c.isOpening(); }));
}

struct CoordinatorTest : ::testing::Test {
    orvelle::testing::ManualClock clock;
    QTemporaryDir cloudDir;
    Device device{cloudDir.path()};
    Device other{cloudDir.path(), "user-2"};
    orvelle::InMemoryUserDefaults defaults;
    bool storesAvailable = true;
    bool containerAvailable = true;  // false: the container's key cannot be read (a locked keyring)
    int remoteChanges = 0;

    std::unique_ptr<HistorySyncCoordinator> make() {
        return std::make_unique<HistorySyncCoordinator>(
            "iCloud.com.tarnwick.orvelle", [this] { return std::expected<QString, QString>(device.dir.path()); },
            [this](const QString& user) -> std::shared_ptr<HistoryStore> {
                if (!storesAvailable) return nullptr;
                return user == device.userID ? device.store : other.store;
            },
            [this] { ++remoteChanges; }, defaults,
            [this](const QString&, auto done) { done(containerAvailable ? device.cloud : nullptr); },
            clock);
    }
    static void deliver() { QCoreApplication::processEvents(); }
    // A coordinator whose synchronisation has sent the device user's one dictation.
    std::unique_ptr<HistorySyncCoordinator> syncingOneDictation() {
        auto c = make();
        c->setUser(device.userID);
        EXPECT_TRUE(device.store->save(makeRecord(device.userID, 1, "x")));
        deliver();
        syncNow(*c);
        return c;
    }
};

}  // namespace

TEST_F(CoordinatorTest, EnabledChoiceAndStatusText) {
    EXPECT_TRUE(make()->isEnabled());
    defaults.setRaw("historySyncEnabled", QString("a text"));
    EXPECT_TRUE(make()->isEnabled());
    defaults.setRaw("historySyncEnabled", false);
    auto c = make();
    EXPECT_FALSE(c->isEnabled());
    EXPECT_EQ(c->statusText(), "Off. Your history stays on this device only.");
    c->setEnabled(true);
    EXPECT_EQ(c->statusText(), QString::fromUtf8("Syncing with your sync folder\u2026"));
    EXPECT_EQ(defaults.object("historySyncEnabled"), QVariant(true));
    EXPECT_EQ(c->status(), std::nullopt) << "no user yet";
    defaults.remove("historySyncEnabled");
    c->setEnabled(true);
    EXPECT_FALSE(defaults.contains("historySyncEnabled")) << "the value in force writes nothing";
}

// With synchronisation on but no sync folder set up, nothing syncs, and the status says so instead of
// claiming a sync is under way.
TEST_F(CoordinatorTest, WithoutASyncFolderTheStatusSaysItIsNotSetUp) {
    HistorySyncCoordinator c(
        "iCloud.com.tarnwick.orvelle", [this] { return std::expected<QString, QString>(device.dir.path()); },
        [this](const QString&) -> std::shared_ptr<HistoryStore> { return device.store; }, [] {}, defaults,
        [](const QString&, auto done) { done(nullptr); }, clock);
    QSignalSpy changed(&c, &HistorySyncCoordinator::statusChanged);
    c.setUser(device.userID);
    EXPECT_EQ(c.currentSync(), nullptr);
    EXPECT_EQ(c.status(), std::nullopt);
    EXPECT_EQ(c.statusText(), "Not set up: no sync folder is chosen. Your history stays on this device only.");
    EXPECT_EQ(changed.count(), 1) << "the profile redraws its status line";
    EXPECT_TRUE(c.deleteCloudHistory(device.userID)) << "synced nowhere: there is no synced copy to remove";
    c.setEnabled(false);
    EXPECT_EQ(c.statusText(), "Off. Your history stays on this device only.");
}

TEST_F(CoordinatorTest, SetUserStartsOnceAndStatusIsForwarded) {
    auto c = make();
    c->setUser(device.userID);
    HistorySync* sync = c->currentSync();
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(c->status(), Status::starting);
    c->setUser(device.userID);
    EXPECT_EQ(c->currentSync(), sync) << "the same user is never restarted";
    syncNow(*c);
    deliver();
    EXPECT_EQ(c->status(), Status::upToDate);
    EXPECT_EQ(c->statusText(), "Up to date on your devices that share the sync folder.");
}

TEST_F(CoordinatorTest, StatusTellsHowManyEntriesCouldNotBeRead) {
    auto c = make();
    c->setUser(device.userID);
    FolderCloudDatabase stranger(cloudDir.path(), QByteArray(32, '\x33'));
    ASSERT_FALSE(stranger.saveZone(c->currentSync()->zoneID(), "stranger"));
    QSignalSpy changes(c.get(), &HistorySyncCoordinator::statusChanged);
    syncNow(*c);
    deliver();
    EXPECT_EQ(c->status(), Status::partlyUnreadable);
    EXPECT_EQ(c->statusText(), "1 entry in the sync folder could not be read: written with another passphrase, or damaged. "
                               "Everything else is up to date.");
    ASSERT_FALSE(stranger.saveZone(HistoryCloudRecord::zoneID("user-9"), "stranger"));
    syncNow(*c);
    deliver();
    EXPECT_EQ(changes.count(), 2) << "a new count is a change of what the row shows";
    EXPECT_TRUE(c->statusText().startsWith("2 entries in the sync folder could not be read")) << c->statusText().toStdString();
}

TEST_F(CoordinatorTest, SwitchingUsersKeepsTheFirstUsersState) {
    auto c = make();
    c->setUser(device.userID);
    syncNow(*c);
    const QString firstState = FileHistorySyncState(device.dir.path(), device.userID).url();
    ASSERT_TRUE(orvelle::platform::fileExists(firstState));
    c->setUser(other.userID);
    EXPECT_EQ(c->currentSync()->userID(), other.userID);
    EXPECT_TRUE(orvelle::platform::fileExists(firstState));
    c->stop();
    EXPECT_EQ(c->currentSync(), nullptr);
    EXPECT_EQ(c->status(), std::nullopt);
    syncNow(*c);
    c->setUser(device.userID);
    EXPECT_TRUE(c->currentSync()->engine()->pendingDatabaseChanges().empty()) << "resumed from the state file";
}

TEST_F(CoordinatorTest, SwitchingOffDiscardsStateAndLateReportsAreDropped) {
    auto c = make();
    c->setUser(device.userID);
    syncNow(*c);  // reports upToDate, delivered later
    c->setEnabled(false);
    EXPECT_EQ(c->status(), std::nullopt);
    deliver();
    EXPECT_EQ(c->status(), std::nullopt) << "a report from a stopped synchronisation is ignored";
    EXPECT_FALSE(orvelle::platform::fileExists(FileHistorySyncState(device.dir.path(), device.userID).url()));
    EXPECT_EQ(defaults.object("historySyncEnabled"), QVariant(false));
    syncNow(*c);
    EXPECT_EQ(c->currentSync(), nullptr);
}

// The next user's synchronisation is often made at the address the previous one had; a report the
// previous one left queued still belongs to it.
TEST_F(CoordinatorTest, ALateReportOfThePreviousUserIsDropped) {
    auto c = make();
    for (int round = 0; round < 4; ++round) {
        c->setUser(round % 2 ? other.userID : device.userID);
        syncNow(*c);  // reports upToDate, delivered later
        const HistorySync* previous = c->currentSync();
        c->setUser(round % 2 ? device.userID : other.userID);
        const bool sameAddress = c->currentSync() == previous;
        EXPECT_EQ(c->status(), Status::starting);
        deliver();
        EXPECT_EQ(c->status(), Status::starting) << "round " << round << (sameAddress ? ", same address" : "");
        c->stop();
    }
}

TEST_F(CoordinatorTest, NoStoreMeansNoSynchronisation) {
    storesAvailable = false;
    auto c = make();
    LogCapture logs;
    c->setUser(device.userID);
    EXPECT_EQ(c->currentSync(), nullptr);
    EXPECT_EQ(c->statusText(), QString::fromUtf8("Syncing with your sync folder\u2026"));
    EXPECT_EQ(logs.messages(kHistorySyncCoordinatorCategory), QStringList{"history sync not started: no history store"});
    EXPECT_FALSE(c->deleteCloudHistory(device.userID)) << "nothing was deleted";
}

TEST_F(CoordinatorTest, DeleteCloudHistory) {
    auto c = syncingOneDictation();
    EXPECT_TRUE(c->deleteCloudHistory(device.userID));
    EXPECT_EQ(c->currentSync(), nullptr);
    EXPECT_EQ(c->status(), std::nullopt);

    // Another user's history, through a synchronisation of its own.
    c->setUser(device.userID);
    EXPECT_TRUE(c->deleteCloudHistory(other.userID));
    EXPECT_EQ(c->currentSync(), nullptr);

    struct Case {
        AccountStatus account;
        bool expected;
    };
    for (const Case& k : {Case{AccountStatus::noAccount, true}, Case{AccountStatus::restricted, true},
                          Case{AccountStatus::couldNotDetermine, false}, Case{AccountStatus::temporarilyUnavailable, false}}) {
        device.cloud->setAccount(k.account);
        EXPECT_EQ(c->deleteCloudHistory(device.userID), k.expected) << int(k.account);
    }
    device.cloud->setAccount(AccountStatus::available);
    device.cloud->failAccountStatus(CloudError{CloudError::Code::networkFailure, "no route", {}});
    LogCapture logs;
    EXPECT_FALSE(c->deleteCloudHistory(device.userID));
    EXPECT_EQ(logs.messages(kHistorySyncCoordinatorCategory), QStringList{"history not deleted from the sync folder — no route"});
    device.cloud->failAccountStatus(std::nullopt);
    device.cloud->setReachable(false);
    EXPECT_FALSE(c->deleteCloudHistory(device.userID));
}

// The keyring locks while the user's history syncs: the deletion goes through the running
// synchronisation's container, which it already holds, instead of asking for one again.
TEST_F(CoordinatorTest, DeletingWhileTheContainerCanNoLongerBeMadeUsesTheRunningOne) {
    auto c = syncingOneDictation();
    containerAvailable = false;
    EXPECT_TRUE(c->deleteCloudHistory(device.userID));
    EXPECT_EQ(c->currentSync(), nullptr);
    auto seen = device.cloud->fetchChanges(QString(), QStringLiteral("observer"));
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->zoneDeletions.size(), 1u) << "the user's zone is gone from the sync folder";
    EXPECT_EQ(seen->zoneDeletions.front().zoneID, HistoryCloudRecord::zoneID(device.userID));
}

// A new sync folder: every user's saved state held positions in the old folder's journal, so all of
// them go; the running synchronisation starts over on the new folder. The folder in force again
// changes nothing.
TEST_F(CoordinatorTest, ANewFolderDropsEverySavedStateAndStartsOver) {
    auto c = make();
    c->setUser(other.userID);
    syncNow(*c);
    c->setUser(device.userID);
    syncNow(*c);
    const QString states[] = {FileHistorySyncState(device.dir.path(), device.userID).url(),
                              FileHistorySyncState(device.dir.path(), other.userID).url()};
    for (const QString& state : states) ASSERT_TRUE(orvelle::platform::fileExists(state));
    QSignalSpy folderChanged(c.get(), &HistorySyncCoordinator::folderChanged);

    c->setFolder(cloudDir.path());
    opened(*c);
    EXPECT_EQ(defaults.string(HistorySyncCoordinator::folderKey()), cloudDir.path());
    EXPECT_EQ(folderChanged.count(), 1);
    EXPECT_FALSE(orvelle::platform::fileExists(states[1])) << "the other user's";
    ASSERT_NE(c->currentSync(), nullptr);
    EXPECT_FALSE(c->currentSync()->engine()->pendingDatabaseChanges().empty()) << "a first start: the zone is sent again";
    EXPECT_EQ(c->status(), Status::starting);

    syncNow(*c);
    const HistorySync* running = c->currentSync();
    c->setFolder(cloudDir.path());
    EXPECT_EQ(folderChanged.count(), 1);
    EXPECT_EQ(c->currentSync(), running);
    EXPECT_TRUE(orvelle::platform::fileExists(states[0]));
}

// A folder is chosen but cannot be opened now (its key cannot be read): the status says so, and a
// deletion cannot claim that nothing is left there.
TEST_F(CoordinatorTest, AChosenFolderThatCannotBeOpened) {
    containerAvailable = false;
    defaults.setString(HistorySyncCoordinator::folderKey(), cloudDir.path());
    auto c = make();
    LogCapture logs;
    c->setUser(device.userID);
    opened(*c);
    EXPECT_EQ(c->currentSync(), nullptr);
    EXPECT_EQ(c->statusText(), HistorySyncCoordinator::notOpenedText());
    EXPECT_FALSE(c->deleteCloudHistory(device.userID));
    EXPECT_EQ(logs.messages(kHistorySyncCoordinatorCategory),
              (QStringList{"history sync not started: the sync folder could not be opened",
                           "history sync not started: the sync folder could not be opened",
                           "history not deleted from the sync folder — the folder could not be opened"}));
}

TEST(HistoryServices, MakeHistoryStoreAndCache) {
    SealingFixture keys;
    LogCapture logs;
    EXPECT_EQ(makeHistoryStore("u", std::unexpected(QString("x")), keys.secureStore), nullptr);
    EXPECT_EQ(logs.messages("OrvelleMac.history"),
              QStringList{"history store unavailable — could not resolve Application Support"});
    auto store = makeHistoryStore("abc", QString("/data"), keys.secureStore);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->fileURL(), "/data/history-ba7816bf8f01cfea.sealed");
    EXPECT_EQ(&sharedHistoryStores(), &sharedHistoryStores());
    EXPECT_TRUE(historyStoreDirectory()->endsWith("/com.tarnwick.orvelle.macosapp"));
}

// The history folder is the user's alone, whether made now (with its missing parents) or left open to
// others by an earlier version.
TEST(HistoryServices, TheHistoryFolderIsTheUsersAlone) {
    QTemporaryDir home;
    const auto mode = orvelle::testing::permissionBits;
    const QString fresh = home.filePath("data/com.tarnwick.orvelle.macosapp");
    ASSERT_TRUE(makePrivateHistoryFolder(fresh));
    EXPECT_EQ(mode(fresh), 0700u);
    EXPECT_EQ(mode(home.filePath("data")), 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), 0755), 0);
    ASSERT_TRUE(makePrivateHistoryFolder(fresh));
    EXPECT_EQ(mode(fresh), 0700u);

    ASSERT_TRUE(orvelle::platform::writeFileAtomically(home.filePath("file"), "x"));
    LogCapture logs;
    EXPECT_FALSE(makePrivateHistoryFolder(home.filePath("file/history")));
}

namespace {

// One computer's coordinator over a sync folder that can be moved away and back.
struct MovableFolder {
    QTemporaryDir scratch;
    const QString folder = scratch.filePath("sync"), elsewhere = scratch.filePath("unplugged");
    orvelle::testing::ManualClock clock;
    orvelle::InMemoryUserDefaults defaults;
    std::unique_ptr<Device> here;

    MovableFolder() {
        EXPECT_TRUE(QDir().mkpath(folder));
        here = std::make_unique<Device>(folder);
        defaults.setString(HistorySyncCoordinator::folderKey(), folder);
    }
    std::unique_ptr<HistorySyncCoordinator> start() {
        auto c = std::make_unique<HistorySyncCoordinator>(
            "iCloud.com.tarnwick.orvelle", [this] { return std::expected<QString, QString>(here->dir.path()); },
            [this](const QString&) { return here->store; }, [] {}, defaults,
            [this](const QString&, auto done) { done(here->cloud); }, clock);
        c->setUser(here->userID);
        opened(*c);
        return c;
    }
    void moveAway() { ASSERT_TRUE(QDir().rename(folder, elsewhere)); }
    void moveBack() { ASSERT_TRUE(QDir().rename(elsewhere, folder)); }
    // Time running as in the program, a second at a time, until `done` holds: the engine's timers and its
    // worker's answers take turns. Fails the test when it does not within the bound.
    void runUntil(const std::function<bool()>& done, const char* what) {
        EXPECT_TRUE(orvelle::testing::waitUntil([&] {
            clock.advance(std::chrono::seconds(1));
            return done();
        })) << what;
    }
    // Time enough for every send and fetch the engine would make, each answered.
    void wait() {
        for (int s = 0; s < HistorySyncCoordinator::recheckInterval.count() + 3; ++s) {
            clock.advance(std::chrono::seconds(1));
            orvelle::testing::spinFor(std::chrono::milliseconds(20));
        }
    }
    void dictate(const QString& text, double at) {
        ASSERT_TRUE(here->store->save(makeRecord(here->userID, at, text)));
        QCoreApplication::processEvents();
    }
    // What another computer of the user finds in the folder.
    QStringList inTheFolder() {
        Device other(folder);
        auto sync = other.makeSync();
        sync->start();
        syncNow(*sync);
        QStringList texts;
        for (const auto& r : other.records()) texts << r.response;
        texts.sort();
        return texts;
    }
};

}  // namespace

// The chosen folder is away at start (an unplugged drive, a sync tool not started yet), or goes away
// while syncing: nothing is made or written where it was, the status says it cannot be reached, and what
// was done meanwhile (dictations, a deletion) reaches it once it is back, with nothing asked.
TEST(HistorySyncCoordinatorFolder, AFolderThatIsAwayIsWaitedForAndNeverMade) {
    MovableFolder m;
    auto c = m.start();
    m.dictate("said before", 1);
    syncNow(*c);
    c.reset();  // quit
    const QString paused = "Paused: the sync folder cannot be reached from this device.";
    // Up to date with everything said sent: what the running program comes to with no one asking.
    const auto inStep = [&] {
        const HistorySync* sync = c->currentSync();
        return c->status() == Status::upToDate && sync && sync->engine() &&
               sync->engine()->pendingRecordZoneChanges().empty() && sync->engine()->pendingDatabaseChanges().empty();
    };

    m.moveAway();
    c = m.start();
    EXPECT_EQ(c->status(), Status::noAccount);
    EXPECT_EQ(c->statusText(), paused);
    EXPECT_TRUE(c->isFolderAway());
    const auto before = m.here->records();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_TRUE(m.here->store->deleteRecord(before.front().id));
    m.dictate("said while away", 2);
    syncNow(*c);
    m.wait();
    EXPECT_FALSE(QFileInfo::exists(m.folder)) << "the folder was made again";
    EXPECT_EQ(c->status(), Status::noAccount);

    m.moveBack();
    m.runUntil(inStep, "synchronisation went on by itself");
    EXPECT_FALSE(c->isFolderAway());
    EXPECT_EQ(m.inTheFolder(), QStringList{"said while away"});

    // Away again while syncing: a round under way before the folder is looked at again makes nothing,
    // the status turns to paused, and what is said meanwhile is sent once it is back.
    m.moveAway();
    syncNow(*c);
    EXPECT_FALSE(QFileInfo::exists(m.folder)) << "the folder was made again";
    m.wait();
    EXPECT_EQ(c->statusText(), paused);
    m.dictate("said while unplugged", 3);
    m.wait();
    EXPECT_FALSE(QFileInfo::exists(m.folder));
    m.moveBack();
    m.runUntil(inStep, "synchronisation went on by itself");
    EXPECT_EQ(m.inTheFolder(), (QStringList{"said while away", "said while unplugged"}));
}

// The chosen folder sits on a mount that hangs (a network share whose server went away): starting, the
// re-checks and the folder's keys never wait on it, and the coordinator goes at once.
TEST(HistorySyncCoordinatorFolder, AFolderThatHangsNeverHoldsTheWindow) {
    using namespace std::chrono_literals;
    orvelle::testing::HangingFolder hung;
    if (hung.failure()) GTEST_SKIP() << hung.failure()->toStdString();
    orvelle::testing::ManualClock clock;
    Device here(QString{});
    FolderKeysFixture folderKeys;
    orvelle::InMemoryUserDefaults defaults;
    defaults.setString(HistorySyncCoordinator::folderKey(), hung.path());
    bool opened = false;

    QElapsedTimer took;
    took.start();
    auto c = std::make_unique<HistorySyncCoordinator>(
        "iCloud.com.tarnwick.orvelle", [&] { return std::expected<QString, QString>(here.dir.path()); },
        [&](const QString&) { return here.store; }, [] {}, defaults,
        [&](const QString&, std::function<void(HistorySyncCoordinator::Container)> done) {
            folderKeys.keys.open(hung.path(), std::move(done));
        },
        clock);
    c->setUser(here.userID);
    folderKeys.keys.open(hung.path(), [&](auto) { opened = true; });
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return hung.heldCalls() >= 2; }, 3s)) << "the folder was never reached";
    EXPECT_EQ(c->statusText(), QString::fromUtf8("Syncing with your sync folder\u2026"));
    clock.advance(HistorySyncCoordinator::recheckInterval * 2);
    EXPECT_TRUE(c->isOpening());
    EXPECT_EQ(c->statusText(), "Paused: the sync folder cannot be reached from this device.") << "it does not answer";
    c.reset();
    EXPECT_LT(took.elapsed(), 2000) << "the window waited on the folder";
    EXPECT_FALSE(opened);
}

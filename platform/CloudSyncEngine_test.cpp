#include "platform/CloudSyncEngine.h"

#include "platform/Files.h"
#include "platform/FolderCloudDatabase.h"
#include "testing/EventLoop.h"
#include "testing/HangingFolder.h"
#include "testing/ManualClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle::platform::cloud;
using orvelle::testing::waitUntil;
using namespace std::chrono_literals;

namespace {

const QByteArray kKey(32, 'k');

// Every zone the engine fetched, and how many fetches ended.
struct FetchRecorder final : SyncEngineDelegate {
    std::vector<ZoneID> zones;
    int fetches = 0;
    void handleEvent(const SyncEvent& event, CloudSyncEngine&) override {
        if (const auto* fetched = std::get_if<event::FetchedDatabaseChanges>(&event))
            zones.insert(zones.end(), fetched->modifications.begin(), fetched->modifications.end());
        if (std::holds_alternative<event::DidFetchChanges>(event)) ++fetches;
    }
    std::optional<RecordZoneChangeBatch> nextRecordZoneChangeBatch(const SendChangesContext&, CloudSyncEngine&) override {
        return std::nullopt;
    }
};

}  // namespace

// Another computer writes to its copy of the shared folder, and a file-sync tool brings its entries here
// as they come: first a new journal (the folder changes), then more of it appended (only the journal
// changes, which is watched from the moment it exists). Each is noticed without being asked for, and
// fetched.
TEST(CloudSyncEngine, FetchesWhatASyncToolBringsIntoTheFolder) {
    QTemporaryDir here, there;
    FolderCloudDatabase other(there.path(), kKey);
    // A folder in use already (the engine's fetch changes nothing in it), still without a journal.
    ASSERT_FALSE(FolderCloudDatabase(here.path(), kKey).setAccount(AccountStatus::available));
    ASSERT_FALSE(QFile::exists(QDir(here.path()).filePath("journal")));
    orvelle::testing::ManualClock clock;
    FetchRecorder recorder;
    CloudSyncEngine engine({.database = std::make_shared<FolderCloudDatabase>(here.path(), kKey),
                            .stateSerialization = std::nullopt,
                            .delegate = &recorder,
                            .automaticallySync = true},
                           clock);
    clock.advance(0s);
    ASSERT_TRUE(waitUntil([&] { return recorder.fetches == 1; }));
    ASSERT_EQ(clock.pendingCount(), 0u);

    qsizetype copied = 0;
    for (const QString zone : {"made the journal", "grew it"}) {
        SCOPED_TRACE(zone.toStdString());
        ASSERT_FALSE(other.saveZone(ZoneID{zone}, "other device"));
        // The tool appends what is new, and changes nothing else of the file.
        const auto theirs = orvelle::platform::readWholeFile(QDir(there.path()).filePath("journal"));
        ASSERT_TRUE(theirs);
        QFile ours(QDir(here.path()).filePath("journal"));
        ASSERT_TRUE(ours.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(ours.write(theirs->mid(copied)), theirs->size() - copied);
        ours.close();
        copied = theirs->size();

        ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() > 0; })) << "the change was not noticed";
        const int fetches = recorder.fetches;
        clock.advance(0s);
        ASSERT_TRUE(waitUntil([&] { return recorder.fetches > fetches; }));
        EXPECT_EQ(recorder.zones, std::vector<ZoneID>{ZoneID{zone}});
        recorder.zones.clear();
    }
}

// The shared folder sits on a mount that hangs: every lookup of it waits for good. The engine is made
// and its first fetch started without this thread looking the folder up, and it goes at once while its
// watch of the folder and its fetch both wait.
TEST(CloudSyncEngine, AFolderOnAHungMountHoldsNeitherItsMakingNorItsEnd) {
    // A lookup on this thread would hold the test for good: the mount lets go after a while whatever happens.
    orvelle::testing::HangingFolder hung(5s);
    if (hung.failure()) GTEST_SKIP() << hung.failure()->toStdString();
    orvelle::testing::ManualClock clock;
    FetchRecorder recorder;
    QElapsedTimer elapsed;
    elapsed.start();
    auto engine = std::make_unique<CloudSyncEngine>(
        CloudSyncEngine::Configuration{.database = std::make_shared<FolderCloudDatabase>(QDir(hung.path()).filePath("sync"), kKey),
                                       .stateSerialization = std::nullopt,
                                       .delegate = &recorder,
                                       .automaticallySync = true},
        clock);
    EXPECT_LT(elapsed.elapsed(), 1000) << "made while the folder was looked up";
    // Nothing else looks the folder up before the clock moves: this is the watch, waiting aside.
    EXPECT_TRUE(waitUntil([&] { return hung.heldCalls() >= 1; })) << "the folder is not watched";
    clock.advance(0s);
    EXPECT_TRUE(engine->isBusy());

    elapsed.restart();
    engine.reset();
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_EQ(recorder.fetches, 0);
    hung.release();
}

/*
 * Checks how one shared legacy history is split into a file for each user. Tests write the legacy
 * file through its own store, or as raw bytes, run the migration, and then read the users' files
 * back with new stores. The return value, the log and the presence of the legacy file are checked
 * together, because the legacy file may go only after every user's records have been written.
 */
#include "storage/HistoryLocation.h"

#include "platform/Files.h"
#include "storage/HistoryStore.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle::storage;
using namespace orvelle::storage::testsupport;
using orvelle::testing::LogCapture;

namespace {
const QString kCategory = "VoicePersistence.history.location";

// Members initialise in the order written: the legacy path needs dir, and the legacy store needs
// both the path and the keys. All stores share one sealing, so each can open what the migration
// wrote.
struct MigrationFixture {
    QTemporaryDir dir;
    SealingFixture keys;
    QString legacy = QDir(dir.path()).filePath("history.sealed");
    HistoryStore legacyStore{legacy, keys.sealing};
    HistoryStore userStore(const QString& user) { return HistoryStore(HistoryLocation::fileURL(user, dir.path()), keys.sealing); }
    int migrate() { return HistoryLocation::migrateLegacyHistory(dir.path(), keys.sealing); }
};
}  // namespace

TEST(LegacyMigration, NoLegacyFileDoesNothing) {
    MigrationFixture f;
    LogCapture logs;
    EXPECT_EQ(f.migrate(), 0);
    // The run ends at the missing file, before anything is logged or created.
    EXPECT_TRUE(logs.lines().isEmpty());
    EXPECT_TRUE(QDir(f.dir.path()).isEmpty());
}

TEST(LegacyMigration, EmptyLegacyFileIsRemoved) {
    MigrationFixture f;
    // A file of zero bytes reads as a history without records, not as an error, so the migration
    // completes and removes it.
    orvelle::platform::writeFileAtomically(f.legacy, "");
    LogCapture logs;
    EXPECT_EQ(f.migrate(), 0);
    EXPECT_FALSE(orvelle::platform::fileExists(f.legacy));
    EXPECT_EQ(logs.messages(kCategory), QStringList{"split a legacy history of 0 records across 0 users"});
}

TEST(LegacyMigration, SplitsByUserOldestFirstAfterExistingRecords) {
    MigrationFixture f;
    const HistoryRecord existing = makeRecord("A", 100, "already there");
    ASSERT_TRUE(f.userStore("A").save(existing));
    const auto a3 = makeRecord("A", 30, "a3"), a1 = makeRecord("A", 10, "a1"), a2 = makeRecord("A", 20, "a2");
    const auto b2 = makeRecord("B", 20, "b2"), b1 = makeRecord("B", 10, "b1");
    // Mixes users and times on purpose, so the expected order must come from the migration and not
    // from the input.
    ASSERT_TRUE(f.legacyStore.write({a3, b2, a1, b1, a2}));
    LogCapture logs;
    EXPECT_EQ(f.migrate(), 5);
    // The existing record has the latest time, 100, and still stays first: migrated records are
    // appended after it, sorted by time among themselves.
    EXPECT_EQ(*f.userStore("A").recordsForWriting(), (std::vector<HistoryRecord>{existing, a1, a2, a3}));
    EXPECT_EQ(*f.userStore("B").recordsForWriting(), (std::vector<HistoryRecord>{b1, b2}));
    EXPECT_FALSE(orvelle::platform::fileExists(f.legacy));
    EXPECT_EQ(logs.messages(kCategory), QStringList{"split a legacy history of 5 records across 2 users"});
}

TEST(LegacyMigration, UnreadableLegacyFileStays) {
    MigrationFixture f;
    ASSERT_TRUE(f.legacyStore.write({makeRecord("A", 1, "x")}));
    const QByteArray before = *orvelle::platform::readWholeFile(f.legacy);
    // Without its key the legacy file cannot be opened, and the run must stop before creating any
    // user's file.
    f.keys.keychain->remove(SealingFixture::keyAccount());
    LogCapture logs;
    EXPECT_EQ(f.migrate(), 0);
    EXPECT_EQ(*orvelle::platform::readWholeFile(f.legacy), before);
    EXPECT_FALSE(orvelle::platform::fileExists(HistoryLocation::fileURL("A", f.dir.path())));
    EXPECT_EQ(logs.messages(kCategory), QStringList{"legacy history could not be read — leaving it in place"});
}

// A user's unreadable file stops the run; a re-run once it is readable adds nothing twice.
TEST(LegacyMigration, PartialRunThenIdempotentRerun) {
    MigrationFixture f;
    const auto a = makeRecord("A", 2, "a"), b = makeRecord("B", 1, "b");
    ASSERT_TRUE(f.legacyStore.write({a, b}));
    const QString bPath = HistoryLocation::fileURL("B", f.dir.path());
    // A is handled first because its record is newer. The run then fails at B, whose file cannot
    // be read and must not be overwritten.
    orvelle::platform::writeFileAtomically(bPath, "not a sealed file");
    {
        LogCapture logs;
        // The answer is 0 although A's record has already been written.
        EXPECT_EQ(f.migrate(), 0);
        EXPECT_TRUE(logs.contains(kCategory, "a record could not be migrated — keeping the legacy file"));
    }
    EXPECT_TRUE(orvelle::platform::fileExists(f.legacy));
    EXPECT_EQ(*f.userStore("A").recordsForWriting(), std::vector<HistoryRecord>{a});
    EXPECT_EQ(*orvelle::platform::readWholeFile(bPath), QByteArray("not a sealed file"));

    orvelle::platform::removeFile(bPath);
    // A's file already holds its record, so only B's is added and counted.
    EXPECT_EQ(f.migrate(), 1);
    EXPECT_EQ(*f.userStore("A").recordsForWriting(), std::vector<HistoryRecord>{a});
    EXPECT_EQ(*f.userStore("B").recordsForWriting(), std::vector<HistoryRecord>{b});
    EXPECT_FALSE(orvelle::platform::fileExists(f.legacy));
}

// Two legacy entries with one id and different texts both reach the user's file before the legacy
// file goes; an entry the user's file already holds identically is not added again.
TEST(LegacyMigration, EntriesSharingAnIdAreBothKept) {
    MigrationFixture f;
    const auto first = makeRecord("A", 1, "first text");
    // The copy carries the same id, so only its text and time tell the two entries apart.
    HistoryRecord second = first;
    second.response = "second text";
    second.timestamp = 2;
    const auto already = makeRecord("A", 3, "moved by an earlier run");
    ASSERT_TRUE(f.userStore("A").save(already));
    ASSERT_TRUE(f.legacyStore.write({first, already, second}));
    // Three legacy entries go in, but the one the user's file already holds is skipped and not
    // counted.
    EXPECT_EQ(f.migrate(), 2);
    EXPECT_EQ(*f.userStore("A").recordsForWriting(), (std::vector<HistoryRecord>{already, first, second}));
    EXPECT_FALSE(orvelle::platform::fileExists(f.legacy));
}

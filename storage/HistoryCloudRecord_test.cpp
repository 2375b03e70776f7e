/*
 * Tests the mapping between history records and cloud records, and the file that keeps the sync
 * state. Records are compared after a direct round trip and after travelling through a folder
 * database from one device to another. Further cases damage single fields to separate those that
 * make a record unreadable from those that fall back to a default. The sync state test covers
 * missing, damaged and deleted files.
 */
#include "storage/HistoryCloudRecord.h"

#include "storage/HistorySyncState.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "platform/Files.h"
#include "platform/FolderCloudDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iomanip>
#include <random>

using namespace orvelle::storage;
using namespace orvelle::platform::cloud;

TEST(HistoryCloudRecord, RoundTripAndZone) {
    const ZoneID zone = HistoryCloudRecord::zoneID("abc");
    // The suffix is the first 16 hex digits of the SHA-256 of "abc". The sync state test below
    // expects the same digits in its file name.
    EXPECT_EQ(zone.zoneName, "history-ba7816bf8f01cfea");
    HistoryRecord r(QUuid::createUuid(), "abc", 12.5, "Mail", "hello", HistoryRecord::Kind::dictation, orvelle::LanguageTag("fr"), "salut",
                    orvelle::LanguageTag("en"));
    CloudRecord cloud = HistoryCloudRecord::makeRecord(r, zone);
    EXPECT_EQ(cloud.recordType, "HistoryEntry");
    EXPECT_EQ(cloud.recordID.recordName, uuidText(r.id));
    EXPECT_EQ(std::get<QString>(*cloud.value("kind")), "dictation");
    EXPECT_EQ(std::get<QString>(*cloud.value("translatedTo")), "fr");
    EXPECT_EQ(*HistoryCloudRecord::historyRecord(cloud, "abc"), r);

    // Fills the same cloud record a second time: the earlier "fr" has to disappear, or a removed
    // translation would come back on the next read.
    HistoryRecord untranslated = r;
    untranslated.translatedTo.reset();
    HistoryCloudRecord::fill(cloud, untranslated);
    EXPECT_EQ(cloud.value("translatedTo"), nullptr);
    EXPECT_EQ(HistoryCloudRecord::historyRecord(cloud, "abc")->translatedTo, std::nullopt);
}

// A record read back from the cloud record it made equals it in every field, the timestamp bit for
// bit, both in memory and after a trip through the folder database to another device.
TEST(HistoryCloudRecord, TimestampsComeBackExactly) {
    // The values cover zero, negatives, fractions with no exact binary form, the smallest positive
    // double and a very large one. Rounding or a detour through text with too few digits would
    // show up here.
    std::vector<double> dates = {0.0, 0.1, -0.1, 60.5, 1e-9, -978307200.0, -978307199.9, 787654321.123456789,
                                 799999999.99999988, 1e10 + 0.3, -1e10 - 0.7, 5e-324, 1.5e300};
    // The fixed seed gives the same 40 dates on each run with the same library, so a failure can
    // be repeated.
    std::mt19937_64 random(20260316);
    std::uniform_real_distribution<double> recent(7e8, 9e8);
    for (int i = 0; i < 40; ++i) dates.push_back(recent(random));

    QTemporaryDir folder;
    // Two database objects share a folder and a key but no memory, so the receiver sees just what
    // was written to disk.
    FolderCloudDatabase sender(folder.path(), QByteArray(32, 'k')), receiver(folder.path(), QByteArray(32, 'k'));
    const ZoneID zone = HistoryCloudRecord::zoneID("u");
    ASSERT_EQ(sender.saveZone(zone, "a"), std::nullopt);
    std::vector<HistoryRecord> sent;
    for (double date : dates) {
        const HistoryRecord r(QUuid::createUuid(), "u", date, "Mail", "text", HistoryRecord::Kind::optimised,
                              orvelle::LanguageTag("de"), "Text", orvelle::LanguageTag("en"));
        // Checks the mapping alone first, so that a failure here is not blamed on the database.
        EXPECT_EQ(HistoryCloudRecord::historyRecord(HistoryCloudRecord::makeRecord(r, zone), "u"), r)
            << std::setprecision(17) << date;
        ASSERT_TRUE(sender.saveRecord(HistoryCloudRecord::makeRecord(r, zone), "a"));
        sent.push_back(r);
    }
    // The empty state asks for everything from the start, so all 13 + 40 = 53 records are
    // expected.
    auto changes = receiver.fetchChanges({}, "b");
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->modifications.size(), sent.size());
    for (const CloudRecord& cloud : changes->modifications) {
        auto back = HistoryCloudRecord::historyRecord(cloud, "u");
        ASSERT_TRUE(back);
        // Matches by ID because the order in which changes arrive is not part of the test.
        auto it = std::find_if(sent.begin(), sent.end(), [&](const HistoryRecord& r) { return r.id == back->id; });
        ASSERT_NE(it, sent.end());
        EXPECT_EQ(*back, *it) << std::setprecision(17) << it->timestamp << " came back as " << back->timestamp;
    }
}

TEST(HistoryCloudRecord, ReadingIsStrictWhereItMatters) {
    const ZoneID zone = HistoryCloudRecord::zoneID("u");
    const HistoryRecord r(QUuid::createUuid(), "u", 1, std::nullopt, "x", HistoryRecord::Kind::optimised, std::nullopt,
                          std::nullopt, std::nullopt);
    const CloudRecord good = HistoryCloudRecord::makeRecord(r, zone);
    EXPECT_EQ(HistoryCloudRecord::historyRecord(good, "u")->kind, HistoryRecord::Kind::optimised);

    // Each case starts again from the good record, so a single damaged field explains the refusal.
    CloudRecord c = good;
    c.recordType = "Other";
    EXPECT_FALSE(HistoryCloudRecord::historyRecord(c, "u"));
    c = good;
    c.recordID.recordName = "not-a-uuid";
    EXPECT_FALSE(HistoryCloudRecord::historyRecord(c, "u"));
    c = good;
    // Letter case in the record name doesn't matter, unlike the malformed name just before.
    c.recordID.recordName = c.recordID.recordName.toLower();
    EXPECT_TRUE(HistoryCloudRecord::historyRecord(c, "u"));
    c = good;
    c.setValue("timestamp", std::nullopt);
    EXPECT_FALSE(HistoryCloudRecord::historyRecord(c, "u"));
    // A timestamp of the wrong type is refused just like a missing one.
    c.setValue("timestamp", QString("2001"));
    EXPECT_FALSE(HistoryCloudRecord::historyRecord(c, "u"));
    c = good;
    // Both faults are put into one record, which must still be readable: the lost kind becomes
    // dictation, and the number in place of a name reads as no application.
    c.setValue("kind", std::nullopt);
    c.setValue("application", 3.0);
    auto read = HistoryCloudRecord::historyRecord(c, "u");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, HistoryRecord::Kind::dictation);
    EXPECT_EQ(read->application, std::nullopt);
}

TEST(FileHistorySyncState, LoadSaveAndBadFiles) {
    QTemporaryDir dir;
    // The folder doesn't exist yet, so loading and clearing must both cope with that, and the
    // first real save has to create it.
    FileHistorySyncState state(dir.filePath("not/yet"), "abc");
    EXPECT_EQ(state.url(), dir.filePath("not/yet/history-ba7816bf8f01cfea.syncstate"));
    EXPECT_EQ(state.load(), std::nullopt);
    state.save(std::nullopt);
    const StateSerialization value{R"({"token":"7"})"};
    state.save(value);
    EXPECT_EQ(state.load(), value);
    // An empty file, JSON cut off in the middle, and bytes that are not text. The explicit length
    // of 3 sets the size of the last one.
    for (const QByteArray& bad : {QByteArray(), QByteArray(R"({"token":)"), QByteArray("\x01\x02\xff", 3)}) {
        orvelle::platform::writeFileAtomically(state.url(), bad);
        EXPECT_EQ(state.load(), std::nullopt);
        // Loading ignores a damaged file but doesn't delete it; saving nothing is what removes it,
        // as the end of the test shows.
        EXPECT_TRUE(orvelle::platform::fileExists(state.url()));
    }
    state.save(std::nullopt);
    EXPECT_EQ(state.load(), std::nullopt);
    EXPECT_FALSE(orvelle::platform::fileExists(state.url()));
}

#include "storage/HistoryCloudRecord.h"

#include "storage/HistorySyncState.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "platform/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle::storage;
using namespace orvelle::platform::cloud;

TEST(HistoryCloudRecord, RoundTripAndZone) {
    const ZoneID zone = HistoryCloudRecord::zoneID("abc");
    EXPECT_EQ(zone.zoneName, "history-ba7816bf8f01cfea");
    HistoryRecord r(QUuid::createUuid(), "abc", 12.5, "Mail", "hello", HistoryRecord::Kind::dictation, orvelle::LanguageTag("fr"), "salut",
                    orvelle::LanguageTag("en"));
    CloudRecord cloud = HistoryCloudRecord::makeRecord(r, zone);
    EXPECT_EQ(cloud.recordType, "HistoryEntry");
    EXPECT_EQ(cloud.recordID.recordName, uuidText(r.id));
    EXPECT_EQ(std::get<QString>(*cloud.value("kind")), "dictation");
    EXPECT_EQ(std::get<QString>(*cloud.value("translatedTo")), "fr");
    EXPECT_EQ(*HistoryCloudRecord::historyRecord(cloud, "abc"), r);

    HistoryRecord untranslated = r;
    untranslated.translatedTo.reset();
    HistoryCloudRecord::fill(cloud, untranslated);
    EXPECT_EQ(cloud.value("translatedTo"), nullptr);
    EXPECT_EQ(HistoryCloudRecord::historyRecord(cloud, "abc")->translatedTo, std::nullopt);
}

TEST(HistoryCloudRecord, ReadingIsStrictWhereItMatters) {
    const ZoneID zone = HistoryCloudRecord::zoneID("u");
    const HistoryRecord r(QUuid::createUuid(), "u", 1, std::nullopt, "x", HistoryRecord::Kind::optimised, std::nullopt,
                          std::nullopt, std::nullopt);
    const CloudRecord good = HistoryCloudRecord::makeRecord(r, zone);
    EXPECT_EQ(HistoryCloudRecord::historyRecord(good, "u")->kind, HistoryRecord::Kind::optimised);

    CloudRecord c = good;
    c.recordType = "Other";
    EXPECT_FALSE(HistoryCloudRecord::historyRecord(c, "u"));
    c = good;
    c.recordID.recordName = "not-a-uuid";
    EXPECT_FALSE(HistoryCloudRecord::historyRecord(c, "u"));
    c = good;
    c.recordID.recordName = c.recordID.recordName.toLower();
    EXPECT_TRUE(HistoryCloudRecord::historyRecord(c, "u"));
    c = good;
    c.setValue("timestamp", std::nullopt);
    EXPECT_FALSE(HistoryCloudRecord::historyRecord(c, "u"));
    c.setValue("timestamp", QString("2001"));
    EXPECT_FALSE(HistoryCloudRecord::historyRecord(c, "u"));
    c = good;
    c.setValue("kind", std::nullopt);
    c.setValue("application", 3.0);
    auto read = HistoryCloudRecord::historyRecord(c, "u");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, HistoryRecord::Kind::dictation);
    EXPECT_EQ(read->application, std::nullopt);
}

TEST(FileHistorySyncState, LoadSaveAndBadFiles) {
    QTemporaryDir dir;
    FileHistorySyncState state(dir.filePath("not/yet"), "abc");
    EXPECT_EQ(state.url(), dir.filePath("not/yet/history-ba7816bf8f01cfea.syncstate"));
    EXPECT_EQ(state.load(), std::nullopt);
    state.save(std::nullopt);
    const StateSerialization value{R"({"token":"7"})"};
    state.save(value);
    EXPECT_EQ(state.load(), value);
    for (const QByteArray& bad : {QByteArray(), QByteArray(R"({"token":)"), QByteArray("\x01\x02\xff", 3)}) {
        orvelle::platform::writeFileAtomically(state.url(), bad);
        EXPECT_EQ(state.load(), std::nullopt);
        EXPECT_TRUE(orvelle::platform::fileExists(state.url()));
    }
    state.save(std::nullopt);
    EXPECT_EQ(state.load(), std::nullopt);
    EXPECT_FALSE(orvelle::platform::fileExists(state.url()));
}

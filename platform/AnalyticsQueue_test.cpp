/*
 * Runs one queue file through three queue objects in turn, so that each later one sees only what
 * is on disk. It covers the capacity limit, loading, removal and clearing.
 */
#include "platform/AnalyticsQueue.h"

#include "platform/Files.h"
#include "testing/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle::platform;

namespace {
QJsonObject event(int n) { return {{"type", "event"}, {"event", QStringLiteral("E%1").arg(n)}}; }
QStringList names(const AnalyticsQueue& q) {
    QStringList out;
    for (const auto& item : q.front(q.size())) out << item.record.value("event").toString();
    return out;
}
}  // namespace

TEST(AnalyticsQueue, KeepsTheNewestRecordsWithinItsCapacityAcrossALoad) {
    QTemporaryDir dir;
    const QString path = dir.filePath("q/analytics-queue.jsonl");
    {
        AnalyticsQueue q(path, 8);
        // E8 and E9 push out E0 and E1 and leave their lines stale; E10 brings the count to three,
        // over 8 / 4 = 2, so the file is rewritten with E3 to E10.
        for (int i = 0; i < 11; ++i) q.append(event(i));
        EXPECT_EQ(q.size(), 8);
        EXPECT_EQ(q.droppedForCapacity(), 3);
        EXPECT_EQ(names(q).first(), "E3");
        EXPECT_TRUE(q.persisted());
    }
    AnalyticsQueue again(path, 8);
    again.load();
    EXPECT_EQ(names(again), (QStringList{"E3", "E4", "E5", "E6", "E7", "E8", "E9", "E10"}));
    // What is taken out leaves the file too; an empty queue leaves no file.
    QSet<quint64> first;
    for (const auto& item : again.front(5)) first.insert(item.id);
    again.remove(first);
    AnalyticsQueue third(path, 8);
    third.load();
    EXPECT_EQ(names(third), (QStringList{"E8", "E9", "E10"}));
    third.clear();
    EXPECT_FALSE(fileExists(path));
}

/*
 * Exercises HistoryListModel on top of a real HistoryStore that writes a sealed file into a
 * temporary folder. Tests save records straight through the store, call load() or reload() on the
 * model, and then compare its phase, its sections and the signals it sent. Failures are provoked
 * from below, by changing the status the keychain double answers, by making one sealing operation
 * fail, or by overwriting the file. Because the model does not follow saves made behind its back,
 * each test must load after saving before it expects to see records.
 */
#include "storage/HistoryListModel.h"

#include "platform/Files.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <unicode/timezone.h>

#include <gtest/gtest.h>

using namespace orvelle::storage;
using namespace orvelle::storage::testsupport;
using orvelle::testing::LogCapture;
using Case = HistoryListModel::Phase::Case;
using Sort = HistoryListModel::Sort;
using Cause = HistoryStoreError::Cause;

namespace {

const QString kHistoryListModelCategory = "VoicePersistence.history.list";

// The members are built in this order, and each needs the earlier ones: the store takes its path
// from dir and its sealing from keys, and the model shares the store. Tests that read f.store see
// what the model's calls left behind.
struct ModelFixture {
    QTemporaryDir dir;
    SealingFixture keys;
    std::shared_ptr<HistoryStore> store = std::make_shared<HistoryStore>(dir.filePath("h.sealed"), keys.sealing);
    HistoryListModel model{store};
};

// Deletions fail while the keychain is locked (the rewrite cannot be sealed).
struct FailingDeletes {
    ModelFixture& f;
    // Nothing here removes the status after one use, so heal() has to run before a deletion is
    // expected to succeed.
    void failNext() {
        f.keys.keychain->copyStatusFor.insert(SealingFixture::keyAccount(),
                                              orvelle::platform::keychain_status::interactionNotAllowed);
    }
    void heal() { f.keys.keychain->copyStatusFor.clear(); }
};

// Reduces records to their texts, so that an expected order can be written as a short list.
std::vector<QString> responses(const std::vector<HistoryRecord>& list) {
    std::vector<QString> out;
    for (const auto& r : list) out.push_back(r.response);
    return out;
}

// Seconds since 2001 of a local date and time in the test's time zone.
ReferenceDate at(int y, int mo, int d, int h, int mi) {
    return fromUnixSeconds(double(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Paris")).toSecsSinceEpoch()));
}

// Makes Paris the default zone of ICU for one scope. That default belongs to the whole process, so
// the destructor puts the earlier one back for the tests that follow.
struct ParisTime {
    // createDefault() hands over a copy that the caller owns. It is taken before the constructor
    // body replaces the default, and adoptDefault() in the destructor takes ownership of it again,
    // so nothing is deleted here.
    icu::TimeZone* previous = icu::TimeZone::createDefault();
    ParisTime() { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Paris")); }
    ~ParisTime() { icu::TimeZone::adoptDefault(previous); }
};

}  // namespace

TEST(HistoryListModel, LoadPhases) {
    ModelFixture f;
    QSignalSpy spy(&f.model, &HistoryListModel::phaseChanged);
    f.model.loadIfNeeded();
    // No file has been written yet, and that counts as an empty history, not as an unreadable one.
    EXPECT_EQ(f.model.phase(), HistoryListModel::Phase::loaded({}));
    EXPECT_TRUE(f.model.isEmpty());
    EXPECT_EQ(spy.count(), 2) << "loading, then loaded";
    // Saved directly to the store, so the model still shows the empty list until it is told to
    // read again.
    ASSERT_TRUE(f.store->save(makeRecord("u", 1, "x")));
    f.model.loadIfNeeded();
    EXPECT_TRUE(f.model.isEmpty()) << "loadIfNeeded loads once";
    spy.clear();
    EXPECT_TRUE(f.model.reload());
    EXPECT_EQ(f.model.phase().records.size(), 1u);
    EXPECT_TRUE(f.model.reload());
    EXPECT_EQ(spy.count(), 1) << "a reload with the same records tells nobody";

    // A model without a store answers every call with a failure value or does nothing, and its
    // phase stays distinct from an empty history.
    HistoryListModel none(nullptr);
    none.load();
    EXPECT_EQ(none.phase().kind, Case::unavailable);
    EXPECT_FALSE(none.reload());
    EXPECT_FALSE(none.deleteRecord(makeRecord("u", 1, "x")));
    EXPECT_FALSE(none.discardUnreadable());
    EXPECT_EQ(none.deleteMany({makeRecord("u", 1, "x")}), 0);
    none.clearAll();
    EXPECT_FALSE(none.isEmpty());
}

TEST(HistoryListModel, UnreadableHistoryAndDiscard) {
    ModelFixture f;
    // Puts plain bytes where the sealed file belongs, so that reading fails because of the content
    // and not because of the key.
    orvelle::platform::writeFileAtomically(f.store->fileURL(), "{} not sealed");
    LogCapture logs;
    f.model.load();
    EXPECT_EQ(f.model.phase(), HistoryListModel::Phase::unreadable(Cause::notOurs));
    EXPECT_FALSE(f.model.isEmpty());
    EXPECT_TRUE(f.model.sections().empty());
    EXPECT_TRUE(f.model.applications().isEmpty());
    EXPECT_FALSE(f.model.reload());
    EXPECT_EQ(f.model.phase().kind, Case::unreadable) << "a failed reload keeps what is shown";
    EXPECT_TRUE(f.model.discardUnreadable());
    EXPECT_TRUE(f.model.isEmpty());
    EXPECT_FALSE(orvelle::platform::fileExists(f.store->fileURL()));
    // The whole list is compared, so the failed reload() in between must not have logged a second
    // read error.
    EXPECT_EQ(logs.messages(kHistoryListModelCategory),
              (QStringList{"history could not be read — notOurs",
                           "unreadable history discarded on the user's instruction — notOurs"}));

    // A history whose key is out of reach is never discarded.
    ModelFixture g;
    ASSERT_TRUE(g.store->save(makeRecord("u", 1, "x")));
    // The file itself is intact here and only the key cannot be fetched, so discarding it would
    // destroy a history that can be read again later.
    g.keys.keychain->copyStatus = orvelle::platform::keychain_status::notAvailable;
    g.model.load();
    EXPECT_EQ(g.model.phase(), HistoryListModel::Phase::unreadable(Cause::keyOutOfReach));
    EXPECT_FALSE(g.model.discardUnreadable());
    EXPECT_TRUE(orvelle::platform::fileExists(g.store->fileURL()));
    // With the status lifted, the same file opens and still holds its one record, which shows that
    // the refused discard touched nothing.
    g.keys.keychain->copyStatus.reset();
    EXPECT_TRUE(g.model.reload());
    EXPECT_EQ(g.model.phase().records.size(), 1u);
}

TEST(HistoryListModel, DeleteTakesTheRowOffAndPutsItBackOnFailure) {
    ModelFixture f;
    // Falling timestamps 3, 2, 1 make a, b, c the order of the loaded list.
    const auto a = makeRecord("u", 3, "a"), b = makeRecord("u", 2, "b"), c = makeRecord("u", 1, "c");
    for (const auto& r : {a, b, c}) ASSERT_TRUE(f.store->save(r));
    EXPECT_FALSE(f.model.deleteRecord(a)) << "nothing loaded yet";
    EXPECT_EQ(f.store->records()->size(), 3u);
    f.model.load();

    // Keeps a snapshot of the list at each signal, since the short-lived state between removal and
    // restoration is gone when deleteRecord() returns.
    std::vector<std::vector<QString>> seen;
    QObject::connect(&f.model, &HistoryListModel::phaseChanged,
                     [&] { seen.push_back(responses(f.model.phase().records)); });
    FailingDeletes failing{f};
    failing.failNext();
    LogCapture logs;
    EXPECT_FALSE(f.model.deleteRecord(b));
    failing.heal();
    // The first snapshot is taken with b already off the list, the second after the failed write.
    // b returns to its old place between a and c, not to the end.
    EXPECT_EQ(seen, (std::vector<std::vector<QString>>{{"a", "c"}, {"a", "b", "c"}}));
    EXPECT_EQ(logs.messages(kHistoryListModelCategory), QStringList{"history record could not be deleted"});

    EXPECT_TRUE(f.model.deleteRecord(b));
    EXPECT_EQ(responses(f.model.phase().records), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(f.store->records()->size(), 2u);
    seen.clear();
    // Deleting a record the store does not hold counts as success, because afterwards it is indeed
    // absent.
    EXPECT_TRUE(f.model.deleteRecord(makeRecord("u", 9, "stranger")));
    EXPECT_TRUE(seen.empty()) << "a record not in the list changes nothing on screen";
}

TEST(HistoryListModel, DeleteManyCountsFailures) {
    ModelFixture f;
    // Wraps the fixture's sealing in one that counts its operations and can fail a chosen one. The
    // fixture's own store lacks this, so the test builds a second store and model on another file.
    auto sealing = std::make_shared<ControlledSealing>(f.keys.sealing);
    auto store = std::make_shared<HistoryStore>(f.dir.filePath("m.sealed"), sealing);
    HistoryListModel model(store);
    const auto a = makeRecord("u", 3, "a"), b = makeRecord("u", 2, "b"), c = makeRecord("u", 1, "c");
    for (const auto& r : {a, b, c}) ASSERT_TRUE(store->save(r));
    EXPECT_EQ(model.deleteMany({a}), 0) << "nothing loaded yet";
    model.load();
    EXPECT_EQ(model.deleteMany({}), 0);
    std::vector<std::vector<QString>> seen;
    QObject::connect(&model, &HistoryListModel::phaseChanged, [&] { seen.push_back(responses(model.phase().records)); });
    // Counted from the current total because the saves above have already sealed. The first
    // deletion, of a, passes, the second, of b, fails, and the third, of c, still runs, so one
    // failure must not end the batch.
    sealing->failSealAt = sealing->seals + 2;  // the second of the three deletions
    LogCapture logs;
    EXPECT_EQ(model.deleteMany({a, b, c}), 1);
    EXPECT_EQ(logs.messages(kHistoryListModelCategory), QStringList{"1 history records could not be deleted"});
    EXPECT_EQ(seen, (std::vector<std::vector<QString>>{{}, {"b"}})) << "all gone at once, then the reload brings b back";
}

TEST(HistoryListModel, ClearAllTellsTheHandler) {
    ModelFixture f;
    ASSERT_TRUE(f.store->save(makeRecord("u", 1, "x")));
    std::vector<HistoryChange> changes;
    // Installed after the save, so the clearing is the only change that can be recorded.
    f.store->setChangeHandler([&](const HistoryChange& c) { changes.push_back(c); });
    f.model.load();
    f.model.clearAll();
    EXPECT_TRUE(f.model.isEmpty());
    EXPECT_EQ(changes, std::vector<HistoryChange>{{HistoryChange::ClearedAll{}}});
}

TEST(HistoryListModel, ObservablePropertiesNotifyOnlyOnChange) {
    ModelFixture f;
    QSignalSpy search(&f.model, &HistoryListModel::searchChanged), filter(&f.model, &HistoryListModel::appFilterChanged),
        sort(&f.model, &HistoryListModel::sortChanged);
    f.model.setSearch("caf\u00e9");
    // Spells the same word with a plain e followed by the combining accent U+0301, where the first
    // call used the single code point U+00E9.
    f.model.setSearch(QString::fromUtf8("cafe\u0301"));
    EXPECT_EQ(search.count(), 1) << "canonically equal text is the same text";
    // Case still counts when deciding whether the property changed, although the search itself
    // ignores it.
    f.model.setSearch("CAF\u00c9");
    EXPECT_EQ(search.count(), 2);
    // No filter is the starting value, so this call is silent, and so is the repeated Mail.
    // Setting Mail once and removing it gives the two signals.
    f.model.setAppFilter(std::nullopt);
    f.model.setAppFilter(QString("Mail"));
    f.model.setAppFilter(QString("Mail"));
    f.model.setAppFilter(std::nullopt);
    EXPECT_EQ(filter.count(), 2);
    f.model.setSort(Sort::newest);
    f.model.setSort(Sort::longest);
    EXPECT_EQ(sort.count(), 1);
    EXPECT_EQ(historySortFromString("Newest first"), Sort::newest);
    // The stored names are matched exactly, including case, and anything else gives no value.
    EXPECT_EQ(historySortFromString("newest first"), std::nullopt);
    EXPECT_EQ(toString(Sort::longest), "Longest first");
}

TEST(HistoryListModel, SectionsSearchFilterAndOrder) {
    ParisTime paris;
    ModelFixture f;
    const auto d1m = makeRecord("u", at(2026, 3, 1, 9, 0), "Morning Coffee notes", "Notes");
    const auto d1e = makeRecord("u", at(2026, 3, 1, 22, 0), "evening COFFEE", "Mail");
    // Half past midnight in Paris is 23:30 UTC on 1 March. Grouping by UTC days would put this
    // record with the two before it and leave two sections instead of three.
    const auto d2 = makeRecord("u", at(2026, 3, 2, 0, 30), "just after midnight", std::nullopt);
    // Two records with the same timestamp show how ties are ordered under each sort.
    const auto d3a = makeRecord("u", at(2026, 3, 3, 12, 0), "tie one", "arc");
    const auto d3b = makeRecord("u", at(2026, 3, 3, 12, 0), "tie two", "Zoom");
    auto translated = makeRecord("u", at(2026, 3, 3, 8, 0), "Bonjour", "Mail");
    translated.original = "coffee in the original only";
    for (const auto& r : {d1m, d1e, d2, d3a, d3b, translated}) ASSERT_TRUE(f.store->save(r));
    f.model.load();

    auto sections = f.model.sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(toUnixSeconds(sections[0].day), toUnixSeconds(at(2026, 3, 3, 0, 0)));
    EXPECT_EQ(responses(sections[0].records), (std::vector<QString>{"tie one", "tie two", "Bonjour"}));
    EXPECT_EQ(responses(sections[2].records), (std::vector<QString>{"evening COFFEE", "Morning Coffee notes"}));
    EXPECT_EQ(f.model.visibleCount(), 6);

    f.model.setSort(Sort::oldest);
    sections = f.model.sections();
    EXPECT_EQ(responses(sections[0].records), (std::vector<QString>{"Morning Coffee notes", "evening COFFEE"}));
    // Equal timestamps keep "tie one" before "tie two" here as well, so the oldest-first order is
    // not simply the newest-first list reversed.
    EXPECT_EQ(responses(sections[2].records), (std::vector<QString>{"Bonjour", "tie one", "tie two"}));

    // The no-break space U+00A0 counts as white space too.
    f.model.setSearch(" \n\u00a0 ");
    EXPECT_EQ(f.model.visibleCount(), 6) << "white space only filters nothing";
    f.model.setSearch("  Coffee\n");
    // The text is trimmed to "Coffee" and matches the two records of 1 March in either case.
    // "Bonjour" has the word only in its original and stays out.
    EXPECT_EQ(f.model.visibleCount(), 2) << "the original text is not searched";
    f.model.setAppFilter(QString("Mail"));
    EXPECT_EQ(f.model.visibleCount(), 1);
    f.model.setSearch("");
    EXPECT_EQ(f.model.visibleCount(), 2);
    // The list ignores the active Mail filter, names Mail once for its two records and skips the
    // record without an application. Capitals sort before small letters, so "arc" comes last.
    EXPECT_EQ(f.model.applications(), (QStringList{"Mail", "Notes", "Zoom", "arc"}));

    f.model.setAppFilter(std::nullopt);
    f.model.setSort(Sort::longest);
    sections = f.model.sections();
    // Sorting by length gives up the grouping by day and puts everything into one section.
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].records.front().response, "Morning Coffee notes");
    EXPECT_EQ(sections[0].day, d1m.timestamp) << "the longest record's own time, not its day";
    // Texts of 20, 19 and 14 characters take the first three places. "tie one", "tie two" and
    // "Bonjour" all have 7, so the places from index 3 on depend on the tie rule alone.
    EXPECT_EQ(responses(sections[0].records)[3], "tie one") << "equal lengths keep the store's order";
    EXPECT_EQ(responses(sections[0].records)[4], "tie two");
}

TEST(HistoryListModel, SearchFoldsCaseButNotAccents) {
    ModelFixture f;
    for (const char* text : {"Stra\u00dfe", "caf\u00e9 au lait", "cafe noir", "\U0001F469\u200D\U0001F4BB"})
        ASSERT_TRUE(f.store->save(makeRecord("u", 1, QString::fromUtf8(text))));
    f.model.load();
    // Full case folding turns the sharp s into "ss", so the seven-letter query finds the
    // six-letter word.
    f.model.setSearch("STRASSE");
    EXPECT_EQ(f.model.visibleCount(), 1);
    // The decomposed capital form matches only the accented text, and the plain "cafe" below
    // matches only "cafe noir".
    f.model.setSearch(QString::fromUtf8("CAFE\u0301"));
    EXPECT_EQ(f.model.visibleCount(), 1);
    f.model.setSearch("cafe");
    EXPECT_EQ(f.model.visibleCount(), 1);
    f.model.setSearch("");
    f.model.setSort(Sort::longest);
    EXPECT_EQ(f.model.sections()[0].records.back().response, QString::fromUtf8("\U0001F469\u200D\U0001F4BB"))
        << "an emoji of several code points is one character";
}

TEST(HistoryListModel, DayAndTimestampLabels) {
    ParisTime paris;
    orvelle::testing::ManualClock clock;
    // Fixes now at 10:00 on 10 March in Paris, so the labels do not depend on the day the test
    // runs.
    clock.setWallNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0), QTimeZone("Europe/Paris")));
    EXPECT_EQ(HistoryListModel::dayLabel(at(2026, 3, 10, 0, 0), clock), "Today");
    // Only about ten hours before now, yet already yesterday: the calendar day decides, not a span
    // of 24 hours.
    EXPECT_EQ(HistoryListModel::dayLabel(at(2026, 3, 9, 23, 59), clock), "Yesterday");
    const QString earlier = HistoryListModel::dayLabel(at(2026, 3, 8, 20, 0), clock);
    EXPECT_NE(earlier, "Yesterday");
    // Only the day number is checked, since the rest of the date's wording may vary with the
    // locale.
    EXPECT_TRUE(earlier.contains("8")) << earlier.toStdString();
    const QString yesterdayEvening = HistoryListModel::timestampLabel(at(2026, 3, 9, 21, 30), clock);
    EXPECT_TRUE(yesterdayEvening.startsWith(QString::fromUtf8("Yesterday \u2022 "))) << yesterdayEvening.toStdString();
    // Checks the minutes alone, because the hour may be written as 21 or as 9.
    EXPECT_TRUE(yesterdayEvening.contains("30"));
    EXPECT_TRUE(HistoryListModel::timestampLabel(at(2026, 3, 8, 20, 0), clock).startsWith(earlier + QString::fromUtf8(" \u2022 ")));
}

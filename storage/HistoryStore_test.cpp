/*
 * Exercises the sealed history file through the store's own calls: what comes back from missing,
 * empty, reordered and unreadable files, what gets written, and which changes are reported. Most
 * tests build a StoreFixture, act on the store or on the raw file behind it, then compare the
 * records, the bytes on disk and the collected changes. Expected lists come in two orders:
 * records() gives newest first, recordsForWriting() gives the order in the file. The later tests
 * bring in a second store on the same path and several threads, and one test covers the cache that
 * hands out stores by user id.
 */
#include "storage/HistoryStore.h"

#include "platform/Files.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "testing/LogCapture.h"

#include <QTemporaryDir>

#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace orvelle::storage;
using namespace orvelle::storage::testsupport;
using orvelle::testing::LogCapture;
using Cause = HistoryStoreError::Cause;

namespace {

// Has to equal the category the store logs under, or LogCapture would return no lines to compare.
const QString kHistoryStoreCategory = "VoicePersistence.history";

// The member order matters: path is built from dir, and store from path and keys, so those must be
// constructed first. The folders in path do not exist yet, so a first save has to create them.
struct StoreFixture {
    QTemporaryDir dir;
    SealingFixture keys;
    QString path = dir.filePath("sub/folder/history-x.sealed");
    HistoryStore store{path, keys.sealing};
    std::vector<HistoryChange> changes;

    // The handler captures this, so a fixture has to stay where it was built and cannot be copied
    // or moved.
    StoreFixture() {
        store.setChangeHandler([this](const HistoryChange& c) { changes.push_back(c); });
    }
    // Dereferences the read result unchecked, so the file must exist when this is called.
    QByteArray bytes() const { return *orvelle::platform::readWholeFile(path); }
    // Writes raw bytes behind the store's back. The folders are created first because a test may
    // call this before any save has made them.
    void put(const QByteArray& b) {
        orvelle::platform::createFolders(QFileInfo(path).absolutePath());
        orvelle::platform::writeFileAtomically(path, b);
    }
    // Seals with the fixture's own key, so the file opens and only the plain content is under
    // test.
    void putPlain(const QByteArray& plain) { put(*keys.sealing->seal(plain)); }
};

// A failure that is not about reading gives nullopt, which equals no Cause and so fails the
// comparisons below.
std::optional<Cause> causeOf(const HistoryStoreFailure& f) {
    return f.unreadable ? std::optional(f.unreadable->cause) : std::nullopt;
}

}  // namespace

TEST(HistoryStore, MissingFileIsEmptyAndFirstSaveCreatesIt) {
    StoreFixture f;
    EXPECT_EQ(f.store.records()->size(), 0u);
    const HistoryRecord r = makeRecord("u", 10, "first");
    ASSERT_TRUE(f.store.save(r));
    EXPECT_EQ(*f.store.records(), std::vector<HistoryRecord>{r});
    EXPECT_EQ(f.changes, std::vector<HistoryChange>{{HistoryChange::Saved{r}}});
    EXPECT_EQ(*f.store.record(r.id), r);
    // Two layers: the call succeeds, and the optional inside it is empty. An unknown id is not an
    // error.
    EXPECT_EQ(*f.store.record(QUuid::createUuid()), std::nullopt);
    f.put(QByteArray());
    EXPECT_EQ(f.store.records()->size(), 0u) << "an empty file is an empty history";
}

TEST(HistoryStore, OrderAndDuplicates) {
    StoreFixture f;
    const HistoryRecord t2 = makeRecord("u", 20, "later"), t1 = makeRecord("u", 10, "earlier");
    const HistoryRecord same1 = makeRecord("u", 15, "tie a"), same2 = makeRecord("u", 15, "tie b");
    // Saved with times 20, 10, 15, 15, so the file order differs from the time order and the two
    // getters can be told apart.
    for (const auto& r : {t2, t1, same1, same2}) ASSERT_TRUE(f.store.save(r));
    // Sorted by time descending this gives 20, 15, 15, 10, with the two records of time 15 in the
    // order they were saved.
    EXPECT_EQ(*f.store.records(), (std::vector<HistoryRecord>{t2, same1, same2, t1}));
    EXPECT_EQ(*f.store.recordsForWriting(), (std::vector<HistoryRecord>{t2, t1, same1, same2}));
    // A file already oldest first (the usual case) keeps ties in file order too.
    const HistoryRecord tie3 = makeRecord("u", 15, "tie c");
    // Times 10, 15, 15, 15, 20. Simply reversing the list would give tie c, tie b, tie a; the
    // expected result still has a, b, c.
    ASSERT_TRUE(f.store.write({t1, same1, same2, tie3, t2}));
    EXPECT_EQ(*f.store.records(), (std::vector<HistoryRecord>{t2, same1, same2, tie3, t1}));
    // Back to four records, so that the counts below start from a known file.
    ASSERT_TRUE(f.store.write({t2, t1, same1, same2}));

    // The copy keeps t1's id. Saving it appends a fifth entry rather than replacing t1, and
    // deleting that id then takes out both: 4 + 1 - 2 = 3.
    HistoryRecord dup = t1;
    dup.response = "second entry, same id";
    ASSERT_TRUE(f.store.save(dup));
    EXPECT_EQ(f.store.records()->size(), 5u);
    ASSERT_TRUE(f.store.deleteRecord(t1.id));
    EXPECT_EQ(f.store.records()->size(), 3u) << "delete removes every entry of the id";

    f.changes.clear();
    const QUuid stranger = QUuid::createUuid();
    // Deleting an id the file does not hold succeeds and is still reported to the handler, while
    // the records stay as they were.
    ASSERT_TRUE(f.store.deleteRecord(stranger));
    EXPECT_EQ(f.changes, std::vector<HistoryChange>{{HistoryChange::Deleted{stranger}}});
    EXPECT_EQ(f.store.records()->size(), 3u);
}

// A file that cannot be opened, decoded or even read is never written over by a change.
TEST(HistoryStore, UnreadableFilesStayUntouched) {
    // One way to spoil the file or the key, with the cause each call must then report and the log
    // lines expected from the first read and the first refused write.
    struct Case {
        const char* name;
        std::function<void(StoreFixture&)> prepare;
        Cause cause;
        QString readLog, writeLog;
    };
    const Case cases[] = {
        {"other key",
         [](StoreFixture& f) {
             (void)f.keys.sealing->seal("[]");
             // Sealed by a second fixture's sealing, so the file has the right form but does not
             // open here. That is reported as unknown, not as notOurs.
             f.put(*SealingFixture().sealing->seal("[]"));
         }, Cause::unknown,
         "history could not be opened — unknown", "refusing to write over history that could not be read — unknown"},
        {"five bytes", [](StoreFixture& f) { f.put("OVHS\x01"); }, Cause::notOurs,
         "history could not be opened — notOurs", "refusing to write over history that could not be read — notOurs"},
        {"other magic", [](StoreFixture& f) { f.put("ZZZZ\x01" + QByteArray(40, 'x')); }, Cause::notOurs,
         "history could not be opened — notOurs", "refusing to write over history that could not be read — notOurs"},
        {"version 2",
         [](StoreFixture& f) {
             QByteArray b = *f.keys.sealing->seal("[]");
             // Byte 4 comes right after the four letters OVHS and holds the version. Setting it to
             // 2 is enough for notOurs, although the rest is just as it was sealed.
             b[4] = 2;
             f.put(b);
         },
         Cause::notOurs, "history could not be opened — notOurs",
         "refusing to write over history that could not be read — notOurs"},
        {"truncated",
         [](StoreFixture& f) { f.put(f.keys.sealing->seal(*encodeHistory({makeRecord("u", 1, "x")}))->chopped(3)); },
         Cause::unknown, "history could not be opened — unknown",
         "refusing to write over history that could not be read — unknown"},
        {"bit flipped",
         [](StoreFixture& f) {
             QByteArray b = *f.keys.sealing->seal(*encodeHistory({makeRecord("u", 1, "x")}));
             // Byte 20 lies beyond the five leading bytes, so the file still counts as ours but
             // its sealed content no longer opens.
             b[20] = char(b[20] ^ 1);
             f.put(b);
         },
         Cause::unknown, "history could not be opened — unknown",
         "refusing to write over history that could not be read — unknown"},
        {"object not list", [](StoreFixture& f) { f.putPlain("{}"); }, Cause::damaged,
         "history opened but did not decode — file is damaged", "refusing to write over history that did not decode"},
        {"key missing",
         [](StoreFixture& f) {
             // Sealed before the key is removed, so the file itself is sound and only the key is
             // gone.
             f.putPlain("[]");
             f.keys.keychain->remove(SealingFixture::keyAccount());
         },
         Cause::keyMissing, "history could not be opened — keyMissing",
         "refusing to write over history that could not be read — keyMissing"},
        {"keychain unreachable",
         [](StoreFixture& f) {
             f.putPlain("[]");
             // The key is not removed here; the keychain just does not answer for it. This must
             // stay distinct from keyMissing.
             f.keys.keychain->copyStatus = orvelle::platform::keychain_status::notAvailable;
         },
         Cause::keyOutOfReach, "history could not be opened — keyOutOfReach",
         "refusing to write over history that could not be read — keyOutOfReach"},
        {"a folder where the file should be",
         [](StoreFixture& f) { orvelle::platform::createFolders(f.path); }, Cause::unknown,
         "history could not be opened — unknown", "refusing to write over history that could not be read — unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        c.prepare(f);
        // Taken after prepare, so it records the spoiled state that must survive all the calls
        // below.
        const auto before = orvelle::platform::readWholeFile(f.path);
        // Capturing starts only now, so that lines[0] comes from records() and lines[1] from
        // save().
        LogCapture logs;
        EXPECT_EQ(causeOf(f.store.records().error()), c.cause);
        EXPECT_EQ(causeOf(f.store.save(makeRecord("u", 1, "new")).error()), c.cause);
        EXPECT_EQ(causeOf(f.store.deleteRecord(QUuid::createUuid()).error()), c.cause);
        EXPECT_EQ(causeOf(f.store.apply({makeRecord("u", 1, "x")}, {}).error()), c.cause);
        EXPECT_TRUE(f.store.apply({}, {})) << "an empty batch reads nothing";
        EXPECT_EQ(orvelle::platform::readWholeFile(f.path), before);
        EXPECT_TRUE(f.changes.empty());
        const QStringList lines = logs.messages(kHistoryStoreCategory);
        // The later calls may log as well, so only a minimum is asked for. It is an ASSERT because
        // the two lines are indexed next.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], c.readLog);
        EXPECT_EQ(lines[1], c.writeLog);
    }
}

TEST(HistoryStore, RemoveAllNotifiesOnlyWhenAsked) {
    StoreFixture f;
    // No file exists yet, and the handler is told all the same.
    f.store.removeAll(true);
    EXPECT_EQ(f.changes, std::vector<HistoryChange>{{HistoryChange::ClearedAll{}}});
    f.changes.clear();
    ASSERT_TRUE(f.store.save(makeRecord("u", 1, "x")));
    f.changes.clear();
    f.store.removeAll(false);
    EXPECT_TRUE(f.changes.empty());
    // The file is removed, not replaced by an empty history.
    EXPECT_FALSE(orvelle::platform::fileExists(f.path));
}

// HistorySync writes fetched records with apply(). If that reached the handler, each fetched
// change would be queued for sending again.
TEST(HistoryStore, ApplyMergesWithoutTellingTheHandler) {
    StoreFixture f;
    const HistoryRecord a = makeRecord("u", 1, "a"), b = makeRecord("u", 2, "b"), c = makeRecord("u", 3, "c");
    ASSERT_TRUE(f.store.save(a));
    ASSERT_TRUE(f.store.save(b));
    f.changes.clear();
    const QByteArray before = f.bytes();
    ASSERT_TRUE(f.store.apply({a}, {}));
    EXPECT_EQ(f.bytes(), before) << "an equal record writes nothing";

    HistoryRecord a2 = a;
    a2.application = "Mail";
    // The file holds a, b. The batch replaces a with a2 where it stands, appends c, and names b
    // both as saved and as deleted, which leaves a2, c.
    ASSERT_TRUE(f.store.apply({a2, c, b}, {b.id}));
    EXPECT_EQ(*f.store.recordsForWriting(), (std::vector<HistoryRecord>{a2, c}))
        << "replaced in place, appended, and a deletion wins over a save";
    ASSERT_TRUE(f.store.apply({}, {c.id}));
    EXPECT_EQ(*f.store.recordsForWriting(), std::vector<HistoryRecord>{a2});
    EXPECT_TRUE(f.changes.empty());
}

TEST(HistoryStore, FailedWriteKeepsTheOldFileAndTellsNoOne) {
    StoreFixture f;
    ASSERT_TRUE(f.store.save(makeRecord("u", 1, "a")));
    f.changes.clear();
    const QByteArray before = f.bytes();
    // Only the account of the history key fails, and only after the first save, so there is a good
    // file that could be lost.
    f.keys.keychain->copyStatusFor.insert(SealingFixture::keyAccount(),
                                          orvelle::platform::keychain_status::interactionNotAllowed);
    auto r = f.store.save(makeRecord("u", 2, "b"));
    ASSERT_FALSE(r);
    EXPECT_EQ(f.bytes(), before);
    EXPECT_TRUE(f.changes.empty());
}

TEST(HistoryStoreCache, OneStorePerUser) {
    HistoryStoreCache cache;
    int made = 0;
    SealingFixture keys;
    // Counts its calls, which shows whether the cache returned a kept store or made a new one.
    auto make = [&] {
        ++made;
        return std::make_shared<HistoryStore>("/tmp/x", keys.sealing);
    };
    auto s1 = cache.store("u", make);
    EXPECT_EQ(cache.store("u", make), s1);
    EXPECT_EQ(made, 1);
    EXPECT_NE(cache.store("v", make), s1);
    // The first id spells the last letter as e plus a combining accent, the second as one
    // character. QString compares them as different, so the cache has to bring them to one form
    // before looking up.
    EXPECT_EQ(cache.store(QString::fromUtf8("jose\u0301"), make), cache.store(QString::fromUtf8("jos\u00e9"), make))
        << "canonically equivalent ids share a store";
    int nones = 0;
    auto none = [&] {
        ++nones;
        return std::shared_ptr<HistoryStore>();
    };
    // A null result is not kept: the second call asks the factory again, so a store that could not
    // be made can still be made later.
    EXPECT_EQ(cache.store("w", none), nullptr);
    EXPECT_EQ(cache.store("w", none), nullptr);
    EXPECT_EQ(nones, 2);
}

// The decoded list is reused only while the opened bytes are unchanged: another writer's change and a
// lost key are both seen at once.
TEST(HistoryStore, ReusedDecodingNeverHidesAChange) {
    StoreFixture f;
    const auto a = makeRecord("u", 1, "a"), b = makeRecord("u", 2, "b");
    ASSERT_TRUE(f.store.save(a));
    // A second store on the same path stands in for another writer; f.store gets no word of its
    // save.
    HistoryStore other(f.path, f.keys.sealing);
    ASSERT_TRUE(other.save(b));
    EXPECT_EQ(*f.store.records(), (std::vector<HistoryRecord>{b, a}));
    // The bytes have not changed since the read above, so a reused decoding must give the same
    // list.
    EXPECT_EQ(*f.store.records(), (std::vector<HistoryRecord>{b, a}));
    // The file's bytes stay the same, but they can no longer be opened, so the kept list must not
    // be returned.
    f.keys.keychain->remove(SealingFixture::keyAccount());
    EXPECT_EQ(causeOf(f.store.records().error()), Cause::keyMissing);
}

// A file that went away behind the store's back and came back byte for byte is read again, not
// answered from what the store kept meanwhile.
TEST(HistoryStore, KeptDecodingNeverOutlivesItsFile) {
    StoreFixture f;
    const auto a = makeRecord("u", 1, "a");
    ASSERT_TRUE(f.store.save(a));
    const QByteArray sealed = f.bytes();
    ASSERT_TRUE(orvelle::platform::removeFile(f.path));
    ASSERT_TRUE(f.store.apply({}, {QUuid::createUuid()})) << "no file: nothing to delete, nothing written";
    EXPECT_TRUE(f.store.records()->empty());
    // Exactly the bytes the store wrote earlier. The empty answer given in between must not be
    // taken for their content.
    f.put(sealed);
    EXPECT_EQ(*f.store.records(), std::vector<HistoryRecord>{a});
}

// The handler runs once the store's lock is released: another thread can use the store while it runs,
// and a change the handler makes itself reaches it next, not nested inside the current call.
TEST(HistoryStore, HandlerRunsOutsideTheLock) {
    QTemporaryDir dir;
    SealingFixture keys;
    HistoryStore store(dir.filePath("h.sealed"), keys.sealing);
    const auto a = makeRecord("u", 1, "a"), b = makeRecord("u", 2, "b");
    std::vector<HistoryChange> seen;
    int depth = 0;
    bool otherThreadRead = false;
    std::promise<size_t> readCount;
    std::thread reader;
    store.setChangeHandler([&](const HistoryChange& c) {
        EXPECT_EQ(++depth, 1) << "no handler call nests in another";
        seen.push_back(c);
        // Only the first call starts the reader and saves; without this check the save below would
        // call the handler over and over.
        if (seen.size() == 1) {
            reader = std::thread([&] { readCount.set_value(store.records()->size()); });
            auto count = readCount.get_future();
            // If the lock were still held, the wait would end after ten seconds and fail the test
            // instead of hanging. The count is 1 because b is not saved yet.
            otherThreadRead = count.wait_for(std::chrono::seconds(10)) == std::future_status::ready && count.get() == 1;
            // This save returns before the handler hears of b. Its notice waits until the current
            // call is over, which keeps depth at 1.
            EXPECT_TRUE(store.save(b));
        }
        --depth;
    });
    ASSERT_TRUE(store.save(a));
    // The reader was started inside the handler, which ran before save(a) returned, so there is a
    // thread to join here.
    reader.join();
    EXPECT_TRUE(otherThreadRead) << "another thread read the store while the handler ran";
    EXPECT_EQ(seen, (std::vector<HistoryChange>{{HistoryChange::Saved{a}}, {HistoryChange::Saved{b}}}));
}

// Changes made on several threads at once reach the handler in the order they were written to the file.
TEST(HistoryStore, ConcurrentChangesReachTheHandlerInFileOrder) {
    QTemporaryDir dir;
    SealingFixture keys;
    HistoryStore store(dir.filePath("h.sealed"), keys.sealing);
    // The saves come from several threads, so the list is guarded here rather than relying on how
    // the store calls the handler.
    std::mutex seenMutex;
    std::vector<QUuid> seen;
    store.setChangeHandler([&](const HistoryChange& c) {
        std::lock_guard lock(seenMutex);
        if (auto* saved = std::get_if<HistoryChange::Saved>(&c.value)) seen.push_back(saved->record.id);
    });
    constexpr int kThreads = 4, kEach = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&store, t] {
            // The times are 0 to 9, 100 to 109 and so on up to 309, so each of the 40 records has
            // its own.
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(store.save(makeRecord("u", t * 100 + i, "x")));
        });
    for (auto& t : threads) t.join();
    // File order is needed here; records() sorts by time and would hide the order of the writes.
    const auto records = store.recordsForWriting();
    ASSERT_TRUE(records);
    std::vector<QUuid> written;
    for (const HistoryRecord& r : *records) written.push_back(r.id);
    ASSERT_EQ(written.size(), size_t(kThreads * kEach));
    EXPECT_EQ(seen, written);
}

// A record is left out only when the file already holds an identical one; a second record with the
// same id and another text is added, and so is a second copy of a record given twice.
TEST(HistoryStore, SaveMissingSkipsOnlyIdenticalRecords) {
    StoreFixture f;
    const auto a = makeRecord("u", 1, "first text");
    HistoryRecord sameID = a;
    sameID.response = "second text";
    ASSERT_TRUE(f.store.save(a));
    f.changes.clear();
    // a is already in the file and is skipped; sameID shares its id but differs in response, so
    // one record is added and one change reported.
    EXPECT_EQ(f.store.saveMissing({a, sameID}), 1);
    EXPECT_EQ(*f.store.recordsForWriting(), (std::vector<HistoryRecord>{a, sameID}));
    EXPECT_EQ(f.changes, std::vector<HistoryChange>{{HistoryChange::Saved{sameID}}});
    EXPECT_EQ(f.store.saveMissing({sameID, a}), 0) << "a second run adds nothing";
    // Copies are counted: two given less one held leaves one to add, and the file then has a,
    // sameID, a.
    EXPECT_EQ(f.store.saveMissing({a, a}), 1) << "the file held one copy of a record given twice";
    EXPECT_EQ(f.store.recordsForWriting()->size(), 3u);
}

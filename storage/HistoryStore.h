#pragma once

#include "storage/HistoryRecord.h"
#include "storage/HistorySealing.h"

#include <QString>
#include <QUuid>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

namespace orvelle::storage {

struct HistoryStoreError {
    enum class Cause { keyOutOfReach, keyMissing, notOurs, damaged, unknown };
    Cause cause;
    bool operator==(const HistoryStoreError&) const = default;
};
QString toString(HistoryStoreError::Cause cause);

// What a store operation failed with: the history could not be read (`unreadable`), or a change could
// not be written (encoding, sealing, folder or file failure, described).
struct HistoryStoreFailure {
    std::optional<HistoryStoreError> unreadable;
    QString description;
    bool operator==(const HistoryStoreFailure&) const = default;
    static HistoryStoreFailure fromCause(HistoryStoreError::Cause c) { return {HistoryStoreError{c}, toString(c)}; }
};

// The cause a sealing failure gives a reading operation.
HistoryStoreError::Cause causeOf(const SealingError& error);

struct HistoryChange {
    struct Saved {
        HistoryRecord record;
        bool operator==(const Saved&) const = default;
    };
    struct Deleted {
        QUuid id;
        bool operator==(const Deleted&) const = default;
    };
    struct ClearedAll {
        bool operator==(const ClearedAll&) const = default;
    };
    std::variant<Saved, Deleted, ClearedAll> value;
    bool operator==(const HistoryChange&) const = default;
};

// One user's sealed history file. Every operation reads the file again and every change rewrites it
// whole; operations of one store run one at a time (any thread may call). A file that exists but
// cannot be read, opened or decoded is never written over by a change.
class HistoryStore {
public:
    using ChangeHandler = std::function<void(const HistoryChange&)>;
    template <typename T>
    using Result = std::expected<T, HistoryStoreFailure>;

    HistoryStore(QString fileURL, std::shared_ptr<const HistorySealing> sealing);

    const QString& fileURL() const { return fileURL_; }

    // The one listener of changes made on the user's behalf. It runs after the write, once the store's
    // lock is released, in the order the changes were made; a handler may call back into the store.
    // A change made while a handler was installed still reaches that handler if it is replaced before
    // the change is delivered.
    void setChangeHandler(ChangeHandler handler);

    Result<std::optional<HistoryRecord>> record(const QUuid& id);
    // Newest first (stable for equal timestamps).
    Result<std::vector<HistoryRecord>> records();
    Result<void> save(const HistoryRecord& record);
    Result<void> deleteRecord(const QUuid& id);
    void removeAll(bool notify);
    // Merges fetched changes; never calls the change handler.
    Result<void> apply(const std::vector<HistoryRecord>& saved, const std::vector<QUuid>& deleted);
    // Saves, oldest first and in one write, the given records that the file does not already hold
    // identically (same id and same content; a record given twice needs two copies held); answers how
    // many were added. Calls the handler once per added record.
    Result<int> saveMissing(std::vector<HistoryRecord> records);

    // File order.
    Result<std::vector<HistoryRecord>> recordsForWriting();
    Result<void> write(const std::vector<HistoryRecord>& records);
    void excludeFromBackup();

private:
    enum class Purpose { display, writing };
    // `take`: the caller changes the list and commits it, so the kept decoding is handed over, not copied.
    Result<std::vector<HistoryRecord>> read(Purpose purpose, bool take = false);
    // Writes the list and keeps it as the decoding of what was written.
    Result<void> commit(std::vector<HistoryRecord>&& records);
    // Hands back a list taken by read() and left unchanged.
    void keep(std::vector<HistoryRecord>&& records);
    // Queues a change for the handler; called with `mutex_` held, so changes queue in file order.
    void notify(const HistoryChange& change);
    // Hands queued changes to the handler; called with no lock held. One thread delivers at a time.
    void deliver();

    const QString fileURL_;
    const std::shared_ptr<const HistorySealing> sealing_;
    std::mutex mutex_;  // the file and the kept decoding
    std::mutex handlerMutex_;  // the handler and the changes queued for it; taken after `mutex_`, never before
    ChangeHandler handler_;
    std::deque<std::pair<HistoryChange, ChangeHandler>> undelivered_;
    bool delivering_ = false;
    // The sealing's fingerprint of the file last read or written and, while `recordsKept_`, its records.
    // Every operation still reads and opens the file (so a lost key or a changed file is seen at once);
    // only the decoding is skipped when the file that opened carries this fingerprint.
    QByteArray lastFingerprint_;
    std::vector<HistoryRecord> lastRecords_;
    bool recordsKept_ = false;
};

// One store per user id for the whole process. Ids that differ only in Unicode normalisation share
// one entry.
class HistoryStoreCache {
public:
    using Make = std::function<std::shared_ptr<HistoryStore>()>;
    std::shared_ptr<HistoryStore> store(const QString& userID, const Make& make);

private:
    std::mutex mutex_;
    std::unordered_map<QString, std::shared_ptr<HistoryStore>, QStringHash> stores_;
};

}  // namespace orvelle::storage

/*
 * Holds one user's dictation history in a sealed file. A change such as save() takes mutex_, gets
 * the list from read(), edits it and passes it to commit(), which encodes, seals and replaces the
 * file; a failed read ends the change before anything is written. notify() queues the change under
 * that lock, and deliver() runs the handler after it is released. The last fingerprint and
 * records, shared by read(), commit() and keep(), let a read skip decoding when the file is
 * unchanged.
 */
#include "storage/HistoryStore.h"

#include "platform/Buffers.h"
#include "platform/Files.h"
#include "storage/StorageLog.h"

#include <QFileInfo>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace orvelle::storage {

QString toString(HistoryStoreError::Cause cause) {
    switch (cause) {
    case HistoryStoreError::Cause::keyOutOfReach: return QStringLiteral("keyOutOfReach");
    case HistoryStoreError::Cause::keyMissing: return QStringLiteral("keyMissing");
    case HistoryStoreError::Cause::notOurs: return QStringLiteral("notOurs");
    case HistoryStoreError::Cause::damaged: return QStringLiteral("damaged");
    case HistoryStoreError::Cause::unknown: return QStringLiteral("unknown");
    }
    return {};
}

// Failures of the cipher and of other kinds end as unknown. This never answers damaged: read()
// gives that cause itself when a file opens but does not decode.
HistoryStoreError::Cause causeOf(const SealingError& error) {
    using C = HistoryStoreError::Cause;
    if (auto* f = std::get_if<SealingFailure>(&error)) {
        switch (f->kind) {
        case SealingFailure::Case::keychainUnreachable: return C::keyOutOfReach;
        case SealingFailure::Case::keyMissing: return C::keyMissing;
        case SealingFailure::Case::notHistoryData:
        case SealingFailure::Case::unsupportedVersion: return C::notOurs;
        case SealingFailure::Case::keyNotStored: return C::unknown;
        }
    }
    return C::unknown;
}

HistoryStore::HistoryStore(QString fileURL, std::shared_ptr<const HistorySealing> sealing)
    : fileURL_(std::move(fileURL)), sealing_(std::move(sealing)) {}

void HistoryStore::setChangeHandler(ChangeHandler handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

void HistoryStore::notify(const HistoryChange& change) {
    std::lock_guard lock(handlerMutex_);
    // A change goes to the handler installed when it was made, even if that handler is replaced before
    // the change is delivered.
    if (handler_) undelivered_.emplace_back(change, handler_);
}

void HistoryStore::deliver() {
    std::unique_lock lock(handlerMutex_);
    // A thread already delivering takes this thread's changes too, after its own: order is kept and a
    // handler that changes the store does not recurse.
    if (delivering_) return;
    delivering_ = true;
    // The queue is looked at again after each handler call, so changes queued meanwhile by the
    // handler or another thread go out in this loop. That other thread may return from save()
    // before its change is delivered.
    while (!undelivered_.empty()) {
        auto [change, handler] = std::move(undelivered_.front());
        undelivered_.pop_front();
        lock.unlock();
        handler(change);
        lock.lock();
    }
    delivering_ = false;
}

// Needs mutex_ held. The purpose alters just the log text. With `take` the kept list is marked as
// gone, so a caller passes its list to commit() or keep(); after a failed commit the next read
// decodes the file anew.
HistoryStore::Result<std::vector<HistoryRecord>> HistoryStore::read(Purpose purpose, bool take) {
    const bool writing = purpose == Purpose::writing;
    // The file is read and opened in one lent buffer: a history is megabytes.
    platform::ScratchBuffer scratch;
    QByteArray& bytes = scratch.bytes();
    auto readable = platform::readWholeFile(fileURL_, bytes);
    // Until a file opens, nothing kept can be known again by its fingerprint (after a missing or
    // empty file, say, a list handed back to keep() stands for no file at all).
    const QByteArray previous = std::exchange(lastFingerprint_, QByteArray());
    if (!readable) {
        // Only "no file yet" is an empty history; a file that is there but cannot be read is not.
        if (readable.error().kind == platform::FileError::Kind::notFound) return std::vector<HistoryRecord>{};
        if (writing)
            ORV_LOG_ERROR(historyStore) << "refusing to write over history that could not be read — unknown";
        else
            ORV_LOG_ERROR(historyStore) << "history could not be opened — unknown";
        return std::unexpected(HistoryStoreFailure::fromCause(HistoryStoreError::Cause::unknown));
    }
    if (bytes.isEmpty()) return std::vector<HistoryRecord>{};
    // Taken before opening, which overwrites the sealed bytes.
    QByteArray fingerprint = sealing_->fingerprint(bytes);
    auto opened = sealing_->openInPlace(bytes);
    if (!opened) {
        const auto cause = causeOf(opened.error());
        if (writing)
            ORV_LOG_ERROR(historyStore) << "refusing to write over history that could not be read — " << toString(cause);
        else
            ORV_LOG_ERROR(historyStore) << "history could not be opened — " << toString(cause);
        return std::unexpected(HistoryStoreFailure::fromCause(cause));
    }
    // Compared only once the file has opened, since a fingerprint tells apart only texts that both
    // open. An empty one proves nothing, so the file is decoded.
    if (recordsKept_ && !fingerprint.isEmpty() && fingerprint == previous) {
        lastFingerprint_ = std::move(fingerprint);
        if (!take) return lastRecords_;
        recordsKept_ = false;
        return std::move(lastRecords_);
    }
    auto list = decodeHistory(bytes);
    if (!list) {
        if (writing)
            ORV_LOG_ERROR(historyStore) << "refusing to write over history that did not decode";
        else
            ORV_LOG_ERROR(historyStore) << "history opened but did not decode — file is damaged";
        return std::unexpected(HistoryStoreFailure::fromCause(HistoryStoreError::Cause::damaged));
    }
    lastFingerprint_ = std::move(fingerprint);
    recordsKept_ = !take;
    if (!take) lastRecords_ = *list;
    return std::move(*list);
}

// Expects lastFingerprint_ to describe the file that holds these records already; read() and
// commit() set it first, read() even when the list is taken. An empty fingerprint leaves the next
// read to decode.
void HistoryStore::keep(std::vector<HistoryRecord>&& records) {
    lastRecords_ = std::move(records);
    recordsKept_ = true;
}

namespace {

// Newest first, equal timestamps in file order. A file is mostly in the order its records were made,
// so that case is a reversal (with runs of equal timestamps turned back) instead of a sort.
void sortNewestFirst(std::vector<HistoryRecord>& list) {
    const auto earlier = [](const HistoryRecord& a, const HistoryRecord& b) { return a.timestamp < b.timestamp; };
    if (!std::is_sorted(list.begin(), list.end(), earlier)) {
        std::stable_sort(list.begin(), list.end(),
                         [](const HistoryRecord& a, const HistoryRecord& b) { return a.timestamp > b.timestamp; });
        return;
    }
    std::reverse(list.begin(), list.end());
    // Timestamps 1, 2a, 2b, 3 reverse to 3, 2b, 2a, 1; turning the run of 2s back gives 3, 2a, 2b,
    // 1, the order a stable sort would give.
    for (auto run = list.begin(); run != list.end();) {
        auto end = std::find_if(run, list.end(), [&](const HistoryRecord& r) { return r.timestamp != run->timestamp; });
        std::reverse(run, end);
        run = end;
    }
}

}  // namespace

HistoryStore::Result<std::vector<HistoryRecord>> HistoryStore::records() {
    std::lock_guard lock(mutex_);
    auto list = read(Purpose::display);
    // Sorts the caller's copy; the kept list stays in file order, which later changes write back.
    if (list) sortNewestFirst(*list);
    return list;
}

// The lock ends with the call, so a change made between this and a later write() of the edited
// list would be overwritten.
HistoryStore::Result<std::vector<HistoryRecord>> HistoryStore::recordsForWriting() {
    std::lock_guard lock(mutex_);
    return read(Purpose::writing);
}

HistoryStore::Result<std::optional<HistoryRecord>> HistoryStore::record(const QUuid& id) {
    auto list = recordsForWriting();
    if (!list) return std::unexpected(list.error());
    for (const HistoryRecord& r : *list)
        if (r.id == id) return r;
    return std::optional<HistoryRecord>{};
}

HistoryStore::Result<void> HistoryStore::write(const std::vector<HistoryRecord>& records) {
    std::lock_guard lock(mutex_);
    // Copied because commit() keeps the list it is given. The file is not read first and no change
    // is queued.
    return commit(std::vector<HistoryRecord>(records));
}

// Needs mutex_ held. An early return leaves the fingerprint and the kept records as they were.
HistoryStore::Result<void> HistoryStore::commit(std::vector<HistoryRecord>&& records) {
    platform::ScratchBuffer plain, sealed;
    if (!encodeHistoryInto(records, plain.bytes()))
        return std::unexpected(HistoryStoreFailure{std::nullopt, QStringLiteral("history could not be encoded")});
    if (auto done = sealing_->sealInto(plain.bytes(), sealed.bytes()); !done)
        return std::unexpected(HistoryStoreFailure{std::nullopt, describe(done.error())});
    if (auto made = platform::createFolders(QFileInfo(fileURL_).absolutePath()); !made)
        return std::unexpected(HistoryStoreFailure{std::nullopt, made.error().description});
    if (auto written = platform::writeFileAtomically(fileURL_, sealed.bytes()); !written)
        return std::unexpected(HistoryStoreFailure{std::nullopt, written.error().description});
    // Updated only after the write succeeded, and before keep(), which pairs the records with this
    // fingerprint.
    lastFingerprint_ = sealing_->fingerprint(sealed.bytes());
    keep(std::move(records));
    excludeFromBackup();
    return {};
}

void HistoryStore::excludeFromBackup() {
    if (!platform::markExcludedFromBackup(fileURL_))
        ORV_LOG_ERROR(historyStore) << "history file could not be excluded from backup";
}

// Appends without looking for the id, so a second save with the same id adds a second record.
HistoryStore::Result<void> HistoryStore::save(const HistoryRecord& record) {
    {
        std::lock_guard lock(mutex_);
        auto list = read(Purpose::writing, true);
        if (!list) return std::unexpected(list.error());
        list->push_back(record);
        if (auto w = commit(std::move(*list)); !w) return w;
        notify({HistoryChange::Saved{record}});
    }
    // Outside the block that holds mutex_, which is not recursive: a handler calling records()
    // would otherwise deadlock on its own thread.
    deliver();
    return {};
}

HistoryStore::Result<int> HistoryStore::saveMissing(std::vector<HistoryRecord> records) {
    auto added = [&]() -> Result<int> {
        std::lock_guard lock(mutex_);
        auto list = read(Purpose::writing, true);
        if (!list) return std::unexpected(list.error());
        // Each record the file already holds identically stands for one of the given records (a list
        // may hold the same record twice); every other record is added.
        std::unordered_map<QUuid, std::vector<const HistoryRecord*>, QUuidHash> held;
        // These pointers stay valid because the list is not altered until the insert, after the
        // last lookup.
        for (const HistoryRecord& r : *list) held[r.id].push_back(&r);
        // Oldest first keeps the file in time order where it can be, the case sortNewestFirst()
        // handles by reversal.
        std::stable_sort(records.begin(), records.end(),
                         [](const HistoryRecord& a, const HistoryRecord& b) { return a.timestamp < b.timestamp; });
        std::vector<HistoryRecord> added;
        for (HistoryRecord& r : records) {
            auto it = held.find(r.id);
            if (it != held.end()) {
                auto same = std::find_if(it->second.begin(), it->second.end(), [&](const HistoryRecord* h) { return *h == r; });
                if (same != it->second.end()) {
                    // Each match uses up one held copy: with one copy in the file and the same
                    // record given twice, the first is skipped, the second added, and the answer
                    // is 1.
                    it->second.erase(same);
                    continue;
                }
            }
            added.push_back(std::move(r));
        }
        if (added.empty()) {
            keep(std::move(*list));
            return 0;
        }
        list->insert(list->end(), added.begin(), added.end());
        if (auto w = commit(std::move(*list)); !w) return std::unexpected(w.error());
        for (const HistoryRecord& r : added) notify({HistoryChange::Saved{r}});
        return int(added.size());
    }();
    deliver();
    return added;
}

HistoryStore::Result<void> HistoryStore::deleteRecord(const QUuid& id) {
    {
        std::lock_guard lock(mutex_);
        auto list = read(Purpose::writing, true);
        if (!list) return std::unexpected(list.error());
        // Removes every record with the id. The file is rewritten and the handler told even when
        // none matched.
        std::erase_if(*list, [&](const HistoryRecord& r) { return r.id == id; });
        if (auto w = commit(std::move(*list)); !w) return w;
        notify({HistoryChange::Deleted{id}});
    }
    deliver();
    return {};
}

void HistoryStore::removeAll(bool notifyHandler) {
    {
        std::lock_guard lock(mutex_);
        (void)platform::removeFile(fileURL_);
        recordsKept_ = false;
        lastFingerprint_.clear();
        lastRecords_.clear();
        if (notifyHandler) notify({HistoryChange::ClearedAll{}});
    }
    deliver();
}

// Deletions win: an id in both lists is removed and not added again. A saved record replaces the
// first one with its id in place and keeps its position.
HistoryStore::Result<void> HistoryStore::apply(const std::vector<HistoryRecord>& saved,
                                               const std::vector<QUuid>& deleted) {
    if (saved.empty() && deleted.empty()) return {};
    std::lock_guard lock(mutex_);
    auto list = read(Purpose::writing, true);
    if (!list) return std::unexpected(list.error());
    const std::unordered_set<QUuid, QUuidHash> deletedSet(deleted.begin(), deleted.end());
    const size_t before = list->size();
    if (!deletedSet.empty())
        std::erase_if(*list, [&](const HistoryRecord& r) { return deletedSet.contains(r.id); });
    bool changed = list->size() != before;
    std::unordered_map<QUuid, size_t, QUuidHash> firstIndex;
    // Built after the erase, which shifts positions; try_emplace keeps the lowest index when an id
    // repeats.
    for (size_t i = 0; i < list->size(); ++i) firstIndex.try_emplace((*list)[i].id, i);
    for (const HistoryRecord& r : saved) {
        if (deletedSet.contains(r.id)) continue;
        auto it = firstIndex.find(r.id);
        if (it == firstIndex.end()) {
            // The size before push_back is the new record's index: in a list of 3 it is 3. A
            // repeat of the id later in `saved` then updates that record.
            firstIndex.emplace(r.id, list->size());
            list->push_back(r);
            changed = true;
        } else if (!((*list)[it->second] == r)) {
            (*list)[it->second] = r;
            changed = true;
        }
    }
    if (changed) return commit(std::move(*list));
    keep(std::move(*list));
    return {};
}

std::shared_ptr<HistoryStore> HistoryStoreCache::store(const QString& userID, const Make& make) {
    const QString key = userID.normalized(QString::NormalizationForm_C);
    std::lock_guard lock(mutex_);
    if (auto it = stores_.find(key); it != stores_.end()) return it->second;
    // Made under the lock, so two threads cannot build two stores for one user. `make` must not
    // call store() on this cache, as the mutex is not recursive.
    std::shared_ptr<HistoryStore> made = make();
    // A null result is not cached, so the next call tries again.
    if (made) stores_.emplace(key, made);
    return made;
}

}  // namespace orvelle::storage

#include "storage/HistoryStore.h"

#include "platform/Files.h"
#include "storage/StorageLog.h"

#include <QFileInfo>

#include <algorithm>
#include <unordered_set>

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
    ChangeHandler handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = handler_;
    }
    if (handler) handler(change);
}

HistoryStore::Result<std::vector<HistoryRecord>> HistoryStore::read(Purpose purpose) {
    const bool writing = purpose == Purpose::writing;
    auto bytes = platform::readWholeFile(fileURL_);
    if (!bytes) {
        // Only "no file yet" is an empty history; a file that is there but cannot be read is not.
        if (bytes.error().kind == platform::FileError::Kind::notFound) return std::vector<HistoryRecord>{};
        if (writing)
            ORV_LOG_ERROR(historyStore) << "refusing to write over history that could not be read — unknown";
        else
            ORV_LOG_ERROR(historyStore) << "history could not be opened — unknown";
        return std::unexpected(HistoryStoreFailure::fromCause(HistoryStoreError::Cause::unknown));
    }
    if (bytes->isEmpty()) return std::vector<HistoryRecord>{};
    auto plain = sealing_->open(*bytes);
    if (!plain) {
        const auto cause = causeOf(plain.error());
        if (writing)
            ORV_LOG_ERROR(historyStore) << "refusing to write over history that could not be read — " << toString(cause);
        else
            ORV_LOG_ERROR(historyStore) << "history could not be opened — " << toString(cause);
        return std::unexpected(HistoryStoreFailure::fromCause(cause));
    }
    if (!lastPlain_.isNull() && *plain == lastPlain_) return lastRecords_;
    auto list = decodeHistory(*plain);
    if (!list) {
        if (writing)
            ORV_LOG_ERROR(historyStore) << "refusing to write over history that did not decode";
        else
            ORV_LOG_ERROR(historyStore) << "history opened but did not decode — file is damaged";
        return std::unexpected(HistoryStoreFailure::fromCause(HistoryStoreError::Cause::damaged));
    }
    lastPlain_ = *plain;
    lastRecords_ = *list;
    return std::move(*list);
}

HistoryStore::Result<std::vector<HistoryRecord>> HistoryStore::records() {
    std::lock_guard lock(mutex_);
    auto list = read(Purpose::display);
    if (list)
        std::stable_sort(list->begin(), list->end(),
                         [](const HistoryRecord& a, const HistoryRecord& b) { return a.timestamp > b.timestamp; });
    return list;
}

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
    const std::optional<QByteArray> json = encodeHistory(records);
    if (!json) return std::unexpected(HistoryStoreFailure{std::nullopt, QStringLiteral("history could not be encoded")});
    auto sealed = sealing_->seal(*json);
    if (!sealed) return std::unexpected(HistoryStoreFailure{std::nullopt, describe(sealed.error())});
    if (auto made = platform::createFolders(QFileInfo(fileURL_).absolutePath()); !made)
        return std::unexpected(HistoryStoreFailure{std::nullopt, made.error().description});
    if (auto written = platform::writeFileAtomically(fileURL_, *sealed); !written)
        return std::unexpected(HistoryStoreFailure{std::nullopt, written.error().description});
    lastPlain_ = *json;
    lastRecords_ = records;
    excludeFromBackup();
    return {};
}

void HistoryStore::excludeFromBackup() {
    if (!platform::markExcludedFromBackup(fileURL_))
        ORV_LOG_ERROR(historyStore) << "history file could not be excluded from backup";
}

HistoryStore::Result<void> HistoryStore::save(const HistoryRecord& record) {
    std::lock_guard lock(mutex_);
    auto list = read(Purpose::writing);
    if (!list) return std::unexpected(list.error());
    list->push_back(record);
    if (auto w = write(*list); !w) return w;
    notify({HistoryChange::Saved{record}});
    return {};
}

HistoryStore::Result<int> HistoryStore::saveMissing(std::vector<HistoryRecord> records) {
    std::lock_guard lock(mutex_);
    auto list = read(Purpose::writing);
    if (!list) return std::unexpected(list.error());
    std::unordered_set<QUuid, QUuidHash> held;
    for (const HistoryRecord& r : *list) held.insert(r.id);
    std::stable_sort(records.begin(), records.end(),
                     [](const HistoryRecord& a, const HistoryRecord& b) { return a.timestamp < b.timestamp; });
    std::vector<HistoryRecord> added;
    for (HistoryRecord& r : records)
        if (held.insert(r.id).second) added.push_back(std::move(r));
    if (added.empty()) return 0;
    list->insert(list->end(), added.begin(), added.end());
    if (auto w = write(*list); !w) return std::unexpected(w.error());
    for (const HistoryRecord& r : added) notify({HistoryChange::Saved{r}});
    return int(added.size());
}

HistoryStore::Result<void> HistoryStore::deleteRecord(const QUuid& id) {
    std::lock_guard lock(mutex_);
    auto list = read(Purpose::writing);
    if (!list) return std::unexpected(list.error());
    std::erase_if(*list, [&](const HistoryRecord& r) { return r.id == id; });
    if (auto w = write(*list); !w) return w;
    notify({HistoryChange::Deleted{id}});
    return {};
}

void HistoryStore::removeAll(bool notifyHandler) {
    std::lock_guard lock(mutex_);
    (void)platform::removeFile(fileURL_);
    lastPlain_ = QByteArray();
    lastRecords_.clear();
    if (notifyHandler) notify({HistoryChange::ClearedAll{}});
}

HistoryStore::Result<void> HistoryStore::apply(const std::vector<HistoryRecord>& saved,
                                               const std::vector<QUuid>& deleted) {
    if (saved.empty() && deleted.empty()) return {};
    std::lock_guard lock(mutex_);
    auto list = read(Purpose::writing);
    if (!list) return std::unexpected(list.error());
    const std::unordered_set<QUuid, QUuidHash> deletedSet(deleted.begin(), deleted.end());
    const size_t before = list->size();
    if (!deletedSet.empty())
        std::erase_if(*list, [&](const HistoryRecord& r) { return deletedSet.contains(r.id); });
    bool changed = list->size() != before;
    std::unordered_map<QUuid, size_t, QUuidHash> firstIndex;
    for (size_t i = 0; i < list->size(); ++i) firstIndex.try_emplace((*list)[i].id, i);
    for (const HistoryRecord& r : saved) {
        if (deletedSet.contains(r.id)) continue;
        auto it = firstIndex.find(r.id);
        if (it == firstIndex.end()) {
            firstIndex.emplace(r.id, list->size());
            list->push_back(r);
            changed = true;
        } else if (!((*list)[it->second] == r)) {
            (*list)[it->second] = r;
            changed = true;
        }
    }
    if (changed) return write(*list);
    return {};
}

std::shared_ptr<HistoryStore> HistoryStoreCache::store(const QString& userID, const Make& make) {
    const QString key = userID.normalized(QString::NormalizationForm_C);
    std::lock_guard lock(mutex_);
    if (auto it = stores_.find(key); it != stores_.end()) return it->second;
    std::shared_ptr<HistoryStore> made = make();
    if (made) stores_.emplace(key, made);
    return made;
}

}  // namespace orvelle::storage

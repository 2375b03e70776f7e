#include "platform/CloudSyncEngine.h"

#include "core/ObjectReader.h"
#include "platform/PlatformLog.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>

namespace orvelle::platform::cloud {

namespace {

using namespace std::chrono_literals;
constexpr auto kSendDelay = 2s;
constexpr size_t kBatchLimit = 400;

QJsonObject zoneJson(const ZoneID& z) { return {{"z", z.zoneName}, {"o", z.ownerName}}; }
ZoneID zoneFrom(json::ObjectReader& o) { return {o.string("z"), o.string("o")}; }
QJsonObject recordJson(const RecordID& r) {
    QJsonObject o = zoneJson(r.zoneID);
    o.insert("n", r.recordName);
    return o;
}
RecordID recordFrom(json::ObjectReader& o) {
    QString name = o.string("n");
    return {std::move(name), zoneFrom(o)};
}

// Reads each element of an array as an object; false when one is not.
template <typename Read>
bool eachObject(const QJsonArray& items, Read read) {
    for (const QJsonValue& v : items) {
        if (!v.isObject()) return false;
        json::ObjectReader item(v.toObject());
        read(item);
        if (!item.ok()) return false;
    }
    return true;
}

template <typename T>
void addUnique(std::vector<T>& into, const std::vector<T>& items) {
    for (const T& item : items)
        if (std::find(into.begin(), into.end(), item) == into.end()) into.push_back(item);
}

template <typename T>
void removeAll(std::vector<T>& from, const std::vector<T>& items) {
    std::erase_if(from, [&](const T& x) { return std::find(items.begin(), items.end(), x) != items.end(); });
}

// The database itself could not be used (its storage, not this change, failed): the send reports it,
// and the change stays queued.
bool isDatabaseFailure(const CloudError& e) { return e.code == CloudError::Code::serviceUnavailable; }

}  // namespace

RecordZoneChangeBatch RecordZoneChangeBatch::make(
    const std::vector<PendingRecordZoneChange>& pending,
    const std::function<std::optional<CloudRecord>(const RecordID&)>& recordProvider) {
    RecordZoneChangeBatch batch;
    for (size_t i = 0; i < pending.size() && i < kBatchLimit; ++i) {
        const PendingRecordZoneChange& change = pending[i];
        if (change.kind == PendingRecordZoneChange::Kind::deleteRecord) {
            batch.recordIDsToDelete.push_back(change.recordID);
        } else if (auto record = recordProvider(change.recordID)) {
            batch.recordsToSave.push_back(std::move(*record));
        }
    }
    return batch;
}

CloudSyncEngine::CloudSyncEngine(Configuration configuration, Clock& clock, QObject* parent)
    : QObject(parent), config_(std::move(configuration)), clock_(clock) {
    if (config_.stateSerialization && !restore(config_.stateSerialization->data)) {
        // A state that does not read as ours: start as a new device, which fetches everything again.
        ORV_LOG_ERROR(cloudDatabase) << "sync engine state could not be read — starting afresh";
    }
    if (device_.isEmpty()) device_ = QUuid::createUuid().toString(QUuid::WithoutBraces);

    if (config_.automaticallySync) {
        scheduleFetch();
        if (const QString folder = config_.database->localFolder(); !folder.isEmpty() && QDir(folder).exists()) {
            watcher_ = new QFileSystemWatcher(this);
            const QString journal = QDir(folder).filePath(QStringLiteral("journal"));
            watcher_->addPath(folder);
            if (QFile::exists(journal)) watcher_->addPath(journal);
            auto changed = [this, journal] {
                if (!watcher_->files().contains(journal) && QFile::exists(journal)) watcher_->addPath(journal);
                scheduleFetch();
            };
            connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
            connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
        }
        if (!pendingRecordZone_.empty() || !pendingDatabase_.empty()) scheduleSend();
    }
}

CloudSyncEngine::~CloudSyncEngine() = default;

bool CloudSyncEngine::restore(const QByteArray& data) {
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject()) return false;
    json::ObjectReader o(doc.object());
    std::vector<PendingRecordZoneChange> pendingRecordZone;
    std::vector<PendingDatabaseChange> pendingDatabase;
    std::set<RecordID> known;
    const QString device = o.string("device"), token = o.string("token"), account = o.string("account");
    const bool accountKnown = o.boolean("accountKnown");
    const bool itemsRead =
        eachObject(o.array("pendingRecordZone"), [&](json::ObjectReader& c) {
            const auto kind = c.boolean("delete") ? PendingRecordZoneChange::Kind::deleteRecord
                                                  : PendingRecordZoneChange::Kind::saveRecord;
            pendingRecordZone.push_back({kind, recordFrom(c)});
        }) &&
        eachObject(o.array("pendingDatabase"), [&](json::ObjectReader& c) {
            const auto kind = c.boolean("delete") ? PendingDatabaseChange::Kind::deleteZone
                                                  : PendingDatabaseChange::Kind::saveZone;
            pendingDatabase.push_back({kind, zoneFrom(c)});
        }) &&
        eachObject(o.array("known"), [&](json::ObjectReader& c) { known.insert(recordFrom(c)); });
    if (!o.ok() || !itemsRead) return false;
    device_ = device;
    token_ = token;
    account_ = account;
    accountKnown_ = accountKnown;
    pendingRecordZone_ = std::move(pendingRecordZone);
    pendingDatabase_ = std::move(pendingDatabase);
    known_ = std::move(known);
    return true;
}

StateSerialization CloudSyncEngine::serialization() const {
    QJsonObject o;
    o.insert("device", device_);
    o.insert("token", token_);
    o.insert("account", account_);
    o.insert("accountKnown", accountKnown_);
    QJsonArray rz, db, known;
    for (const auto& c : pendingRecordZone_) {
        QJsonObject j = recordJson(c.recordID);
        j.insert("delete", c.kind == PendingRecordZoneChange::Kind::deleteRecord);
        rz.append(j);
    }
    for (const auto& c : pendingDatabase_) {
        QJsonObject j = zoneJson(c.zoneID);
        j.insert("delete", c.kind == PendingDatabaseChange::Kind::deleteZone);
        db.append(j);
    }
    for (const auto& r : known_) known.append(recordJson(r));
    o.insert("pendingRecordZone", rz);
    o.insert("pendingDatabase", db);
    o.insert("known", known);
    return {QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

void CloudSyncEngine::emitEvent(const SyncEvent& event) {
    if (config_.delegate) config_.delegate->handleEvent(event, *this);
}

void CloudSyncEngine::stateChanged() {
    emitEvent(event::StateUpdate{serialization()});
    if (config_.automaticallySync && (!pendingRecordZone_.empty() || !pendingDatabase_.empty())) scheduleSend();
}

void CloudSyncEngine::scheduleSend() {
    if (sendTimer_.active()) return;
    sendTimer_ = clock_.after(kSendDelay, this, [this] { (void)sendChanges(); });
}

void CloudSyncEngine::scheduleFetch() {
    if (fetchTimer_.active()) return;
    fetchTimer_ = clock_.after(0s, this, [this] { (void)fetchChanges(); });
}

void CloudSyncEngine::addPendingRecordZoneChanges(const std::vector<PendingRecordZoneChange>& changes) {
    // A save replaces a queued deletion of the same record, and the other way round.
    for (const PendingRecordZoneChange& c : changes)
        std::erase_if(pendingRecordZone_, [&](const PendingRecordZoneChange& p) {
            return p.recordID == c.recordID && p.kind != c.kind;
        });
    addUnique(pendingRecordZone_, changes);
    stateChanged();
}

void CloudSyncEngine::removePendingRecordZoneChanges(const std::vector<PendingRecordZoneChange>& changes) {
    removeAll(pendingRecordZone_, changes);
    stateChanged();
}

void CloudSyncEngine::addPendingDatabaseChanges(const std::vector<PendingDatabaseChange>& changes) {
    addUnique(pendingDatabase_, changes);
    stateChanged();
}

void CloudSyncEngine::removePendingDatabaseChanges(const std::vector<PendingDatabaseChange>& changes) {
    removeAll(pendingDatabase_, changes);
    stateChanged();
}

std::optional<event::AccountChange> CloudSyncEngine::checkAccount() {
    auto status = config_.database->accountStatus();
    if (!status) return std::nullopt;  // undetermined: nothing changes
    const QString current = *status == AccountStatus::available ? config_.database->accountID() : QString();
    if (!accountKnown_) {
        accountKnown_ = true;
        account_ = current;
        return std::nullopt;
    }
    if (current == account_) return std::nullopt;
    using T = event::AccountChange::Type;
    const T type = account_.isEmpty() ? T::signIn : current.isEmpty() ? T::signOut : T::switchAccounts;
    if (type != T::signIn) {
        // What this device knew belongs to the previous account.
        token_.clear();
        known_.clear();
    }
    account_ = current;
    return event::AccountChange{type};
}

bool CloudSyncEngine::beginRound() {
    if (busy_) return false;
    busy_ = true;
    if (auto change = checkAccount()) {
        stateChanged();
        emitEvent(*change);
    }
    return true;
}

std::expected<void, CloudError> CloudSyncEngine::fetchChanges() {
    if (!beginRound()) return {};
    const auto endRound = qScopeGuard([this] { busy_ = false; });
    if (!config_.database->isReachable())
        return std::unexpected(CloudError{CloudError::Code::networkUnavailable, QStringLiteral("Network unavailable"), {}});
    if (account_.isEmpty()) return {};
    emitEvent(event::WillFetchChanges{});
    auto changes = config_.database->fetchChanges(token_, device_);
    if (!changes) return std::unexpected(changes.error());
    for (const ZoneDeletion& d : changes->zoneDeletions)
        std::erase_if(known_, [&](const RecordID& r) { return r.zoneID == d.zoneID; });
    for (const CloudRecord& r : changes->modifications) known_.insert(r.recordID);
    for (const RecordDeletion& d : changes->deletions) known_.erase(d.recordID);
    if (!changes->zoneModifications.empty() || !changes->zoneDeletions.empty())
        emitEvent(event::FetchedDatabaseChanges{changes->zoneModifications, changes->zoneDeletions});
    if (!changes->modifications.empty() || !changes->deletions.empty())
        emitEvent(event::FetchedRecordZoneChanges{changes->modifications, changes->deletions});
    token_ = changes->token;
    stateChanged();
    emitEvent(event::DidFetchChanges{});
    return {};
}

std::expected<void, CloudError> CloudSyncEngine::sendChanges(const SendChangesOptions& options) {
    if (!beginRound()) return {};
    const auto endRound = qScopeGuard([this] { busy_ = false; });
    // Offline or without an account nothing is sent; the changes stay queued.
    if (!config_.database->isReachable() || account_.isEmpty()) return {};
    emitEvent(event::WillSendChanges{});
    std::optional<CloudError> failure;

    event::SentDatabaseChanges sentDatabase;
    std::vector<PendingDatabaseChange> finished;
    for (const PendingDatabaseChange& change : std::vector(pendingDatabase_)) {
        if (options.scope.zoneIDs && !options.scope.zoneIDs->contains(change.zoneID)) continue;
        const bool isDelete = change.kind == PendingDatabaseChange::Kind::deleteZone;
        auto error = isDelete ? config_.database->deleteZone(change.zoneID, device_)
                              : config_.database->saveZone(change.zoneID, device_);
        if (!error) {
            finished.push_back(change);
            if (isDelete) {
                sentDatabase.deletedZoneIDs.push_back(change.zoneID);
                std::erase_if(known_, [&](const RecordID& r) { return r.zoneID == change.zoneID; });
            } else {
                sentDatabase.savedZones.push_back(change.zoneID);
            }
            continue;
        }
        (isDelete ? sentDatabase.failedZoneDeletes : sentDatabase.failedZoneSaves).emplace_back(change.zoneID, *error);
        if (!error->isTransient()) finished.push_back(change);
        if (!failure && (!error->isTransient() || isDatabaseFailure(*error))) failure = error;
    }
    if (!finished.empty()) removeAll(pendingDatabase_, finished);
    if (!sentDatabase.savedZones.empty() || !sentDatabase.failedZoneSaves.empty() ||
        !sentDatabase.deletedZoneIDs.empty() || !sentDatabase.failedZoneDeletes.empty())
        emitEvent(sentDatabase);

    std::set<std::pair<int, RecordID>> attempted;
    const SendChangesContext context{options};
    while (config_.delegate) {
        auto batch = config_.delegate->nextRecordZoneChangeBatch(context, *this);
        if (!batch) break;
        std::erase_if(batch->recordsToSave, [&](const CloudRecord& r) { return attempted.contains({0, r.recordID}); });
        std::erase_if(batch->recordIDsToDelete, [&](const RecordID& id) { return attempted.contains({1, id}); });
        if (batch->recordsToSave.empty() && batch->recordIDsToDelete.empty()) break;

        event::SentRecordZoneChanges sent;
        std::vector<PendingRecordZoneChange> done;
        for (const CloudRecord& record : batch->recordsToSave) {
            attempted.insert({0, record.recordID});
            const PendingRecordZoneChange pending{PendingRecordZoneChange::Kind::saveRecord, record.recordID};
            auto saved = config_.database->saveRecord(record, device_);
            if (saved) {
                known_.insert(record.recordID);
                sent.savedRecords.push_back(*saved);
                done.push_back(pending);
            } else {
                sent.failedRecordSaves.push_back({record, saved.error()});
                if (!saved.error().isTransient()) done.push_back(pending);
                if (!failure && isDatabaseFailure(saved.error())) failure = saved.error();
            }
        }
        for (const RecordID& id : batch->recordIDsToDelete) {
            attempted.insert({1, id});
            const PendingRecordZoneChange pending{PendingRecordZoneChange::Kind::deleteRecord, id};
            auto error = config_.database->deleteRecord(id, device_);
            if (!error || error->code == CloudError::Code::unknownItem) known_.erase(id);
            if (!error) {
                sent.deletedRecordIDs.push_back(id);
                done.push_back(pending);
            } else {
                sent.failedRecordDeletes.emplace_back(id, *error);
                if (!error->isTransient()) done.push_back(pending);
                if (!failure && isDatabaseFailure(*error)) failure = error;
            }
        }
        removeAll(pendingRecordZone_, done);
        emitEvent(sent);
    }
    stateChanged();
    emitEvent(event::DidSendChanges{});
    if (failure) return std::unexpected(*failure);
    return {};
}

}  // namespace orvelle::platform::cloud

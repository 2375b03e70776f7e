/*
 * Syncs queued record and zone changes with a cloud database, in rounds that run one at a time.
 * `ask` queues a fetch or send, `beginRound` probes the account on the worker and `probed` decides
 * whether to go on. A fetch then ends through `fetched`, while a send does its zone changes first
 * and loops between `sendNextBatch` and `sentBatch`; both finish in `endRound`. Database calls run
 * on the worker with copies of what they need, and callbacks apply their results to the engine's
 * state. The delegate hears of the steps as events, among them the serialized state to store.
 */
#include "platform/CloudSyncEngine.h"

#include "core/ObjectReader.h"
#include "platform/PlatformLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>

namespace orvelle::platform::cloud {

namespace {

using namespace std::chrono_literals;
// Counted from the first change, since `scheduleSend` leaves a running timer alone: changes at 0 s
// and 1.5 s go out together at 2 s.
constexpr auto kSendDelay = 2s;
constexpr size_t kBatchLimit = 400;

QJsonObject zoneJson(const ZoneID& z) { return {{"z", z.zoneName}, {"o", z.ownerName}}; }
ZoneID zoneFrom(json::ObjectReader& o) { return {o.string("z"), o.string("o")}; }
// A record is written as its zone's object plus `n`, so `recordFrom` can pass one reader on to
// `zoneFrom`. The keys must match on both sides.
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
        // `read` has stored its result by now, so a caller must collect into temporaries and use
        // them only when the answer is true.
        if (!item.ok()) return false;
    }
    return true;
}

// Keeps the order of first arrival. `into` is searched again for each item, so duplicates inside
// `items` are dropped too.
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

// Takes changes from the front of `pending`, looking at 400 at the most. A deletion needs only its
// ID, while a save asks `recordProvider` for the record; when that has none, the save is left out
// of the batch, and `pending` itself is not touched.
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
    // Kept across runs through the serialized state: fetches leave out changes made under this
    // name, so a new one is made only when none was restored.
    if (device_.isEmpty()) device_ = QUuid::createUuid().toString(QUuid::WithoutBraces);

    if (config_.automaticallySync) {
        scheduleFetch();
        if (QString folder = config_.database->localFolder(); !folder.isEmpty()) {
            // Another device writes to the folder: a new journal, or more of it.
            watch_ = std::make_unique<FolderWatch>(std::move(folder), QStringList{QStringLiteral("journal")});
            connect(watch_.get(), &FolderWatch::changed, this, [this] { scheduleFetch(); });
        }
        if (!pendingRecordZone_.empty() || !pendingDatabase_.empty()) scheduleSend();
    }
}

CloudSyncEngine::~CloudSyncEngine() = default;

// Reads into locals and assigns the members only after everything was readable, so a damaged state
// changes nothing and the constructor goes on with an empty one. The keys mirror those of
// `serialization`.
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

// Covers what a later run needs to continue: who this device is, how far it fetched and what is
// still unsent. Waiting rounds and their callers are not included.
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

// Called after a change to the queues, the token or the account, so the delegate gets a state to
// store. With automatic sync it also keeps sending alive: whatever is still queued, such as a
// change that failed for a passing reason, gets a timer.
void CloudSyncEngine::stateChanged() {
    emitEvent(event::StateUpdate{serialization()});
    if (config_.automaticallySync && (!pendingRecordZone_.empty() || !pendingDatabase_.empty())) scheduleSend();
}

void CloudSyncEngine::scheduleSend() {
    if (sendTimer_.active()) return;
    sendTimer_ = clock_.after(kSendDelay, this, [this] { sendChanges(); });
}

void CloudSyncEngine::scheduleFetch() {
    if (fetchTimer_.active()) return;
    fetchTimer_ = clock_.after(0s, this, [this] { fetchChanges(); });
}

void CloudSyncEngine::addPendingRecordZoneChanges(const std::vector<PendingRecordZoneChange>& changes) {
    // A save replaces a queued deletion of the same record, and the other way round.
    for (const PendingRecordZoneChange& c : changes)
        std::erase_if(pendingRecordZone_, [&](const PendingRecordZoneChange& p) {
            return p.recordID == c.recordID && p.kind != c.kind;
        });
    // With a deletion of A queued, adding a save of A first removes the deletion and then puts the
    // save at the end; adding the same save again leaves the queue as it is.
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

// What the worker brings back from one batch, each outcome paired with the item sent. A cancelled
// worker leaves untried items out, so they count neither as sent nor as failed.
struct CloudSyncEngine::BatchResult {
    std::vector<std::pair<CloudRecord, std::expected<CloudRecord, CloudError>>> saves;
    std::vector<std::pair<RecordID, std::optional<CloudError>>> deletions;
};

void CloudSyncEngine::fetchChanges(Done done) {
    ask({.send = false, .started = false, .options = {}, .done = {std::move(done)}, .failure = {}, .attempted = {}});
}

void CloudSyncEngine::sendChanges(const SendChangesOptions& options, Done done) {
    ask({.send = true, .started = false, .options = options, .done = {std::move(done)}, .failure = {}, .attempted = {}});
}

// Queues a round or joins one that waits. A started round is not joined, since it may already be
// past what the caller wants covered. With a send running, two calls of `fetchChanges` make one
// waiting round, and both callers get its outcome.
void CloudSyncEngine::ask(Round round) {
    // A round that waits already does what this one would: it answers both.
    for (Round& waiting : rounds_) {
        if (!waiting.started && waiting.send == round.send && waiting.options.scope.zoneIDs == round.options.scope.zoneIDs) {
            waiting.done.insert(waiting.done.end(), round.done.begin(), round.done.end());
            return;
        }
    }
    rounds_.push_back(std::move(round));
    beginRound();
}

// Goes to the worker directly instead of through a round, and leaves the account the engine
// remembers as it is.
void CloudSyncEngine::readAccountStatus(std::function<void(std::expected<AccountStatus, CloudError>)> done) {
    worker_.run([database = config_.database] { return database->accountStatus(); }, std::move(done));
}

// Each round starts by noticing an account change, read on the worker.
void CloudSyncEngine::beginRound() {
    // `started` makes extra calls harmless: while the first round runs, a call from `ask` or a
    // late queued one from `endRound` does nothing.
    if (rounds_.empty() || std::exchange(rounds_.front().started, true)) return;
    worker_.run(
        [database = config_.database] {
            AccountProbe probe{.reachable = database->isReachable(), .status = database->accountStatus(), .accountID = {}};
            if (probe.status && *probe.status == AccountStatus::available) probe.accountID = database->accountID();
            return probe;
        },
        [this](const AccountProbe& probe) { probed(probe); });
}

// Compares the probe with the remembered account, where an empty ID means signed out. The first
// determined answer is only recorded, with no event. After that A to empty is signOut, empty to B
// is signIn and A to B is switchAccounts.
std::optional<event::AccountChange> CloudSyncEngine::checkAccount(const AccountProbe& probe) {
    if (!probe.status) return std::nullopt;  // undetermined: nothing changes
    const QString current = *probe.status == AccountStatus::available ? probe.accountID : QString();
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

void CloudSyncEngine::probed(const AccountProbe& probe) {
    if (auto change = checkAccount(probe)) {
        // The state goes out first, so that the delegate can store the new account before it
        // reacts to the change.
        stateChanged();
        emitEvent(*change);
    }
    Round& round = rounds_.front();
    // Offline, a fetch gives its callers an error while a send ends without one; neither announces
    // itself with an event.
    if (!round.send) {
        if (!probe.reachable)
            return endRound(std::unexpected(CloudError{CloudError::Code::networkUnavailable, QStringLiteral("Network unavailable"), {}}));
        if (account_.isEmpty()) return endRound({});
        emitEvent(event::WillFetchChanges{});
        worker_.run([database = config_.database, token = token_, device = device_] { return database->fetchChanges(token, device); },
                    [this](std::expected<CloudDatabase::Changes, CloudError> changes) { fetched(std::move(changes)); });
        return;
    }
    // Offline or without an account nothing is sent; the changes stay queued.
    if (!probe.reachable || account_.isEmpty()) return endRound({});
    emitEvent(event::WillSendChanges{});
    sendZoneChanges();
}

void CloudSyncEngine::fetched(std::expected<CloudDatabase::Changes, CloudError> changes) {
    if (!changes) {
        emitEvent(event::FailedToFetchChanges{changes.error()});
        return endRound(std::unexpected(changes.error()));
    }
    // Zones go first: when a zone was deleted and made again between two fetches, the records
    // fetched for it must remain known.
    for (const ZoneDeletion& d : changes->zoneDeletions)
        std::erase_if(known_, [&](const RecordID& r) { return r.zoneID == d.zoneID; });
    for (const CloudRecord& r : changes->modifications) known_.insert(r.recordID);
    for (const RecordDeletion& d : changes->deletions) known_.erase(d.recordID);
    if (!changes->zoneModifications.empty() || !changes->zoneDeletions.empty())
        emitEvent(event::FetchedDatabaseChanges{changes->zoneModifications, changes->zoneDeletions});
    if (!changes->modifications.empty() || !changes->deletions.empty())
        emitEvent(event::FetchedRecordZoneChanges{changes->modifications, changes->deletions});
    // The token moves on only after the delegate was given the changes. Were it stored earlier, a
    // crash in between would make the next run skip them.
    token_ = changes->token;
    stateChanged();
    emitEvent(event::DidFetchChanges{});
    endRound({});
}

// Zone changes go before any record batch, so a zone queued along with its records is saved first.
// Without zone IDs in the scope all queued zone changes are taken. Scoping the records is left to
// the delegate, which receives the same options.
void CloudSyncEngine::sendZoneChanges() {
    const SendChangesScope& scope = rounds_.front().options.scope;
    std::vector<PendingDatabaseChange> changes;
    for (const PendingDatabaseChange& change : pendingDatabase_)
        if (!scope.zoneIDs || scope.zoneIDs->contains(change.zoneID)) changes.push_back(change);
    if (changes.empty()) return sendNextBatch();
    worker_.run(
        [database = config_.database, device = device_, changes] {
            std::vector<std::pair<PendingDatabaseChange, std::optional<CloudError>>> results;
            for (const PendingDatabaseChange& change : changes) {
                if (WorkerQueue::cancelled()) break;
                const bool isDelete = change.kind == PendingDatabaseChange::Kind::deleteZone;
                results.emplace_back(change, isDelete ? database->deleteZone(change.zoneID, device)
                                                      : database->saveZone(change.zoneID, device));
            }
            return results;
        },
        [this](const std::vector<std::pair<PendingDatabaseChange, std::optional<CloudError>>>& results) {
            std::optional<CloudError>& failure = rounds_.front().failure;
            event::SentDatabaseChanges sent;
            std::vector<PendingDatabaseChange> finished;
            for (const auto& [change, error] : results) {
                const bool isDelete = change.kind == PendingDatabaseChange::Kind::deleteZone;
                if (!error) {
                    finished.push_back(change);
                    if (isDelete) {
                        sent.deletedZoneIDs.push_back(change.zoneID);
                        std::erase_if(known_, [&](const RecordID& r) { return r.zoneID == change.zoneID; });
                    } else {
                        sent.savedZones.push_back(change.zoneID);
                    }
                    continue;
                }
                (isDelete ? sent.failedZoneDeletes : sent.failedZoneSaves).emplace_back(change.zoneID, *error);
                // A transient error leaves the change queued for a later round; a lasting one
                // drops it, and the delegate learns of it through the event.
                if (!error->isTransient()) finished.push_back(change);
                // The first error that counts becomes the round's outcome. A passing error of a
                // single zone does not count, though the event lists it.
                if (!failure && (!error->isTransient() || isDatabaseFailure(*error))) failure = error;
            }
            if (!finished.empty()) removeAll(pendingDatabase_, finished);
            if (!sent.savedZones.empty() || !sent.failedZoneSaves.empty() || !sent.deletedZoneIDs.empty() ||
                !sent.failedZoneDeletes.empty())
                emitEvent(sent);
            sendNextBatch();
        });
}

// The delegate makes each batch here; the worker sends it; what came of it is applied here, and the
// next batch follows until the delegate has none left that was not tried in this round.
void CloudSyncEngine::sendNextBatch() {
    Round& round = rounds_.front();
    std::optional<RecordZoneChangeBatch> batch;
    if (config_.delegate) batch = config_.delegate->nextRecordZoneChangeBatch(SendChangesContext{round.options}, *this);
    if (batch) {
        // Each kind and ID is tried once per round, 0 standing for a save and 1 for a deletion.
        // Without this a change that stays queued after a transient error could be offered again
        // at once, and the round might not end.
        std::erase_if(batch->recordsToSave, [&](const CloudRecord& r) { return round.attempted.contains({0, r.recordID}); });
        std::erase_if(batch->recordIDsToDelete, [&](const RecordID& id) { return round.attempted.contains({1, id}); });
    }
    // With 900 queued saves that all succeed and a delegate that uses
    // `RecordZoneChangeBatch::make`, batches of 400, 400 and 100 are followed by an empty one,
    // which ends the round here.
    if (!batch || (batch->recordsToSave.empty() && batch->recordIDsToDelete.empty())) {
        stateChanged();
        emitEvent(event::DidSendChanges{});
        if (auto failure = round.failure) return endRound(std::unexpected(*failure));
        return endRound({});
    }
    for (const CloudRecord& record : batch->recordsToSave) round.attempted.insert({0, record.recordID});
    for (const RecordID& id : batch->recordIDsToDelete) round.attempted.insert({1, id});
    worker_.run(
        [database = config_.database, device = device_, batch = std::move(*batch)] {
            BatchResult result;
            for (const CloudRecord& record : batch.recordsToSave) {
                if (WorkerQueue::cancelled()) return result;
                result.saves.emplace_back(record, database->saveRecord(record, device));
            }
            for (const RecordID& id : batch.recordIDsToDelete) {
                if (WorkerQueue::cancelled()) return result;
                result.deletions.emplace_back(id, database->deleteRecord(id, device));
            }
            return result;
        },
        [this](const BatchResult& result) { sentBatch(result); });
}

// Sorts one batch's outcomes into the event and the list to take off the queue, then asks for the
// next batch. Errors of single records reach the delegate through the event; the round itself
// fails just for a database failure, and even then the next batch is asked for.
void CloudSyncEngine::sentBatch(const BatchResult& result) {
    std::optional<CloudError>& failure = rounds_.front().failure;
    event::SentRecordZoneChanges sent;
    std::vector<PendingRecordZoneChange> done;
    for (const auto& [record, saved] : result.saves) {
        const PendingRecordZoneChange pending{PendingRecordZoneChange::Kind::saveRecord, record.recordID};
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
    for (const auto& [id, error] : result.deletions) {
        const PendingRecordZoneChange pending{PendingRecordZoneChange::Kind::deleteRecord, id};
        // A record the server does not have is as good as deleted, so it is forgotten even though
        // the deletion is reported as failed.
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
    // The queue is already shortened when the delegate hears this, so a change it queues again
    // from its handler is not taken out by this batch.
    emitEvent(sent);
    sendNextBatch();
}

// Those who asked are told last, since one of them may end the engine; the next round starts from
// the event loop.
void CloudSyncEngine::endRound(std::expected<void, CloudError> outcome) {
    std::vector<Done> done = std::move(rounds_.front().done);
    rounds_.pop_front();
    if (!rounds_.empty()) QMetaObject::invokeMethod(this, [this] { beginRound(); }, Qt::QueuedConnection);
    // Nothing from here on may touch a member, as the engine may be gone after the first call.
    for (const Done& tell : done)
        if (tell) tell(outcome);
}

}  // namespace orvelle::platform::cloud

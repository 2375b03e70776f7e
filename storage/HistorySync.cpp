/*
 * Keeps one user's HistoryStore and one cloud zone in step through a CloudSyncEngine. Local
 * changes come from the store's handler on any thread, cross to this object's thread through a
 * queue, and become pending changes that carry only record ids. When the engine asks for a batch,
 * the contents are read from the store at that moment. Fetched changes return as events and are
 * written with apply(), which does not call the handler, so they are not sent back. The engine's
 * state is saved as it advances, but no longer once fetched records could not be stored, so that
 * the next start fetches them again.
 */
#include "storage/HistorySync.h"

#include "storage/HistoryCloudRecord.h"
#include "storage/StorageLog.h"

#include <unordered_map>

namespace orvelle::storage {

using namespace platform::cloud;
using Kind = PendingRecordZoneChange::Kind;

QString toString(HistorySyncStatus status) {
    switch (status) {
    case HistorySyncStatus::starting: return QStringLiteral("starting");
    case HistorySyncStatus::upToDate: return QStringLiteral("upToDate");
    case HistorySyncStatus::noAccount: return QStringLiteral("noAccount");
    case HistorySyncStatus::storageFull: return QStringLiteral("storageFull");
    case HistorySyncStatus::partlyUnreadable: return QStringLiteral("partlyUnreadable");
    case HistorySyncStatus::folderUnreadable: return QStringLiteral("folderUnreadable");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so the compiler
    // can point out a new one left unhandled.
    return {};
}

QString HistorySyncFailure::description() const {
    // Tested first because this case is created without an engineError and would otherwise read as
    // an unknown error.
    if (kind == Case::cloudUnreachable) return QStringLiteral("the zone deletion is still waiting to be sent");
    return engineError ? engineError->description : QStringLiteral("unknown error");
}

// Local changes on their way from the store (any thread) to this object (main thread), in order.
struct HistorySync::Feed {
    // Guards both queue and owner.
    std::mutex mutex;
    std::deque<HistoryChange> queue;
    HistorySync* owner = nullptr;  // cleared under the mutex when the feed ends
};

// Only stores its arguments; nothing is loaded or sent before a later call. The zone is derived
// from the member userID_, not from the parameter, which has been moved from by then, so userID_
// has to be declared before zoneID_.
HistorySync::HistorySync(QString userID, std::shared_ptr<HistoryStore> store, std::shared_ptr<CloudDatabase> container,
                         std::shared_ptr<const HistorySyncStateStoring> stateStore, std::function<void()> onRemoteChange,
                         std::function<void(HistorySyncStatus)> onStatus, Clock& clock, QObject* parent)
    : QObject(parent), userID_(std::move(userID)), zoneID_(HistoryCloudRecord::zoneID(userID_)), store_(std::move(store)),
      container_(std::move(container)), stateStore_(std::move(stateStore)), onRemoteChange_(std::move(onRemoteChange)),
      onStatus_(std::move(onStatus)), clock_(clock) {}

HistorySync::~HistorySync() {
    // The store keeps the handler until it is replaced; it then drops every change.
    if (feed_) {
        // Waits for a handler call that is under way on another thread. Once owner is null, a
        // later call can no longer post to this object.
        std::lock_guard lock(feed_->mutex);
        feed_->owner = nullptr;
    }
}

// status_ is set before the callback, so a callback that reads it sees the new value. Equal values
// are not filtered here; the callers decide whether to repeat one.
void HistorySync::publish(HistorySyncStatus status) {
    status_ = status;
    if (onStatus_) onStatus_(status);
}

// Replaces any engine there is. Without a state the engine starts from nothing; with automatic
// false it syncs only when told to. It calls back into this object as its delegate.
void HistorySync::makeEngine(std::optional<StateSerialization> state, bool automatic) {
    CloudSyncEngine::Configuration config;
    config.database = container_;
    config.stateSerialization = std::move(state);
    config.delegate = this;
    config.automaticallySync = automatic;
    engine_ = std::make_unique<CloudSyncEngine>(std::move(config), clock_);
}

void HistorySync::startFeed() {
    feed_ = std::make_shared<Feed>();
    feed_->owner = this;
    // The store keeps the handler, so a strong pointer would keep the feed alive after this object
    // has let go of it.
    std::weak_ptr<Feed> weak = feed_;
    store_->setChangeHandler([weak](const HistoryChange& change) {
        auto feed = weak.lock();
        if (!feed) return;
        std::lock_guard lock(feed->mutex);
        if (!feed->owner) return;
        feed->queue.push_back(change);
        // Posted while the mutex is held, so owner cannot be destroyed in between: the destructor
        // needs the same mutex. Each change posts a drain, and a drain that finds the queue
        // already emptied just returns.
        QMetaObject::invokeMethod(feed->owner, [owner = feed->owner] { owner->drainFeed(); }, Qt::QueuedConnection);
    });
}

void HistorySync::drainFeed() {
    // A posted drain may arrive after endFeed() has dropped the feed.
    if (!feed_) return;
    for (;;) {
        // One change is taken under the lock and queued with the engine outside it, so threads
        // that are saving are not held up by the engine.
        std::optional<HistoryChange> next;
        {
            std::lock_guard lock(feed_->mutex);
            if (feed_->queue.empty()) return;
            next = std::move(feed_->queue.front());
            feed_->queue.pop_front();
        }
        enqueue(*next);
    }
}

void HistorySync::endFeed() {
    store_->setChangeHandler(nullptr);
    // Changes the store reported before the handler went are queued, not dropped, so they still reach
    // the cloud with the saved state.
    drainFeed();
    if (feed_) {
        std::lock_guard lock(feed_->mutex);
        // A handler call that had already locked the feed may still be waiting for the mutex. With
        // no owner it drops its change instead of posting.
        feed_->owner = nullptr;
        feed_->queue.clear();
    }
    feed_.reset();
}

void HistorySync::start() { begin(true); }

void HistorySync::startPaused() { begin(false); }

void HistorySync::begin(bool automatic) {
    // A second start changes nothing while an engine exists.
    if (engine_) return;
    std::optional<StateSerialization> state = stateStore_->load();
    // Has to be read before the state is moved into the engine.
    const bool firstStart = !state;
    makeEngine(std::move(state), automatic);
    // The feed opens before the records are listed, so a record saved in the meantime is caught by
    // the list or by the feed, not missed by both.
    startFeed();
    // No saved state means nothing is known to have been sent, so the zone and all records are
    // queued. Otherwise only the records the engine does not know are added.
    if (firstStart) enqueueAll();
    else queueUnknownLocalRecords();
    if (automatic) refreshAccountStatus();
}

// Local records saved while the synchronisation was not running (or by a process that does not run
// it) are queued now; records the engine sent or fetched before are left alone.
void HistorySync::queueUnknownLocalRecords() {
    if (!engine_) return;
    auto records = store_->records();
    // Unreadable history queues nothing here; the engine keeps what it already had pending.
    if (!records) return;
    std::vector<PendingRecordZoneChange> saves;
    for (const HistoryRecord& r : *records) {
        const RecordID id = HistoryCloudRecord::recordID(r.id, zoneID_);
        if (!engine_->knows(id)) saves.push_back({Kind::saveRecord, id});
    }
    if (!saves.empty()) engine_->addPendingRecordZoneChanges(saves);
}

// The feed has to end first, because its last changes are queued with the engine and enqueue()
// ignores them once that is gone. Discarding the state makes the next start a first start, which
// queues everything again.
void HistorySync::stop(bool discardingState) {
    endFeed();
    engine_.reset();
    if (discardingState) stateStore_->save(std::nullopt);
}

// Only the id is queued. The record is read when the batch is built, so a record changed again
// before sending goes out in its latest form.
void HistorySync::enqueue(const HistoryChange& change) {
    if (!engine_) return;
    if (auto* saved = std::get_if<HistoryChange::Saved>(&change.value)) {
        engine_->addPendingRecordZoneChanges({{Kind::saveRecord, HistoryCloudRecord::recordID(saved->record.id, zoneID_)}});
    } else if (auto* deleted = std::get_if<HistoryChange::Deleted>(&change.value)) {
        engine_->addPendingRecordZoneChanges({{Kind::deleteRecord, HistoryCloudRecord::recordID(deleted->id, zoneID_)}});
    } else {
        // The whole history was cleared. Deleting the zone covers its records, so their pending
        // changes are withdrawn first. They are collected before removal so that the list is not
        // altered while it is being walked.
        std::vector<PendingRecordZoneChange> ofZone;
        for (const auto& p : engine_->pendingRecordZoneChanges())
            if (p.recordID.zoneID == zoneID_) ofZone.push_back(p);
        if (!ofZone.empty()) engine_->removePendingRecordZoneChanges(ofZone);
        engine_->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::deleteZone, zoneID_}});
    }
}

void HistorySync::enqueueAll() {
    if (!engine_) return;
    // The zone is queued before the history is read, so it is still created when the read fails.
    engine_->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, zoneID_}});
    auto records = store_->records();
    if (!records) {
        ORV_LOG_ERROR(historySync) << "could not read local history to send — " << records.error().description;
        return;
    }
    std::vector<PendingRecordZoneChange> saves;
    saves.reserve(records->size());
    // Unlike queueUnknownLocalRecords(), this does not ask what the engine knows, since its
    // callers need everything sent again.
    for (const HistoryRecord& r : *records) saves.push_back({Kind::saveRecord, HistoryCloudRecord::recordID(r.id, zoneID_)});
    if (!saves.empty()) engine_->addPendingRecordZoneChanges(saves);
}

void HistorySync::refreshAccountStatus() {
    readAccountStatus([this](std::expected<AccountStatus, CloudError> status) {
        if (!status) {
            // The sync folder is the only account there is here: say what could not be read of it.
            ORV_LOG_ERROR(historySync) << "sync folder status unavailable — " << status.error().description;
            return;
        }
        switch (*status) {
        case AccountStatus::available:
            // Only noAccount is lifted, and only to starting; whether things are up to date is for
            // the next fetch to say. A status such as storageFull is left alone.
            if (status_ == HistorySyncStatus::noAccount) publish(HistorySyncStatus::starting);
            break;
        case AccountStatus::restricted:
        case AccountStatus::noAccount:
            if (status_ != HistorySyncStatus::noAccount) publish(HistorySyncStatus::noAccount);
            break;
        default: break;
        }
    });
}

void HistorySync::readAccountStatus(AccountRead done) {
    // Lets the account be asked about before any start, with an engine that does not sync by
    // itself and has no feed.
    if (!engine_) makeEngine(stateStore_->load(), false);
    engine_->readAccountStatus(std::move(done));
}

// Fetches first, then sends. done is called on each way out, also after a failure, so it means
// finished and not succeeded; errors go to the log.
void HistorySync::syncNow(std::function<void()> done) {
    if (!engine_) {
        if (done) done();
        return;
    }
    engine_->fetchChanges([this, done](std::expected<void, CloudError> fetched) {
        // stop() may have dropped the engine while the fetch was running, so it is checked again
        // before sending.
        if (!fetched || !engine_) {
            if (!fetched) ORV_LOG_ERROR(historySync) << "sync now failed — " << fetched.error().description;
            if (done) done();
            return;
        }
        engine_->sendChanges({}, [done](std::expected<void, CloudError> sent) {
            if (!sent) ORV_LOG_ERROR(historySync) << "sync now failed — " << sent.error().description;
            if (done) done();
        });
    });
}

void HistorySync::deleteCloudHistory(Deleted done) {
    // Changes still in the feed become pending here and are withdrawn below with the rest, so none
    // of them is sent after the deletion.
    endFeed();
    if (!engine_) makeEngine(stateStore_->load(), false);
    // While this is set, a save that fails because the zone is gone does not queue the zone again.
    deleting_ = true;
    std::vector<PendingRecordZoneChange> ofZone;
    for (const auto& p : engine_->pendingRecordZoneChanges())
        if (p.recordID.zoneID == zoneID_) ofZone.push_back(p);
    if (!ofZone.empty()) engine_->removePendingRecordZoneChanges(ofZone);
    // A zone creation still waiting would work against the deletion queued next.
    engine_->removePendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, zoneID_}});
    engine_->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::deleteZone, zoneID_}});
    engine_->sendChanges({}, [this, done = std::move(done)](std::expected<void, CloudError> sent) {
        if (!sent) {
            // The engine, its saved state and the queued deletion are kept, but the feed has
            // ended.
            deleting_ = false;
            return done(std::unexpected(HistorySyncFailure{HistorySyncFailure::Case::engine, sent.error()}));
        }
        // A send can report success with the deletion still in the queue. This has to be looked up
        // before stop() destroys the engine that owns the list.
        const auto& pending = engine_->pendingDatabaseChanges();
        const bool stillPending = std::find(pending.begin(), pending.end(),
                                            PendingDatabaseChange{PendingDatabaseChange::Kind::deleteZone, zoneID_}) !=
                                  pending.end();
        // The state is discarded even when the deletion is still pending, so a later start queues
        // the whole history again.
        stop(true);
        deleting_ = false;
        if (stillPending) return done(std::unexpected(HistorySyncFailure{HistorySyncFailure::Case::cloudUnreachable, std::nullopt}));
        done({});
    });
}

void HistorySync::applyFetched(const std::vector<HistoryRecord>& saved, const std::vector<QUuid>& deleted) {
    if (saved.empty() && deleted.empty()) return;
    // Both lists go in as one batch. An id that is in both ends up deleted, since in apply() a
    // deletion wins over a save.
    if (auto applied = store_->apply(saved, deleted); !applied) {
        ORV_LOG_ERROR(historySync) << "fetched history not applied; will refetch on next start — "
                                   << applied.error().description;
        // Clearing the saved state alone would not last: the next state update would store a
        // position beyond the records that were lost. The flag keeps such updates from being
        // saved.
        discardState_ = true;
        stateStore_->save(std::nullopt);
        return;
    }
    if (onRemoteChange_) onRemoteChange_();
}

// Takes the engine's events one kind at a time; kinds not named below are ignored.
void HistorySync::handleEvent(const SyncEvent& event, CloudSyncEngine&) {
    if (auto* update = std::get_if<event::StateUpdate>(&event)) {
        if (!discardState_) stateStore_->save(update->stateSerialization);
    } else if (auto* account = std::get_if<event::AccountChange>(&event)) {
        handleAccountChange(*account);
    } else if (auto* db = std::get_if<event::FetchedDatabaseChanges>(&event)) {
        for (const ZoneDeletion& deletion : db->deletions) {
            // Zones are separate for each user, so a deletion of another zone must not touch this
            // history.
            if (deletion.zoneID != zoneID_) continue;
            switch (deletion.reason) {
            case ZoneDeletion::Reason::deleted:
            case ZoneDeletion::Reason::purged:
                // Passing false keeps the handler quiet. A reported clearing would come back
                // through the feed and queue another deletion of the zone.
                store_->removeAll(false);
                if (onRemoteChange_) onRemoteChange_();
                break;
            // Here the local history is kept and queued again in full, in contrast to the two
            // cases above.
            case ZoneDeletion::Reason::encryptedDataReset: enqueueAll(); break;
            }
        }
    } else if (auto* fetched = std::get_if<event::FetchedRecordZoneChanges>(&event)) {
        std::vector<HistoryRecord> saved;
        std::vector<QUuid> deleted;
        for (const CloudRecord& r : fetched->modifications) {
            if (r.recordID.zoneID != zoneID_) continue;
            // A record that cannot be turned into a history entry is left out, and the rest of the
            // batch still goes in.
            if (auto record = HistoryCloudRecord::historyRecord(r, userID_)) saved.push_back(std::move(*record));
        }
        for (const RecordDeletion& d : fetched->deletions) {
            if (d.recordID.zoneID != zoneID_) continue;
            if (auto id = parseUuid(d.recordID.recordName)) deleted.push_back(*id);
        }
        applyFetched(saved, deleted);
    } else if (auto* sentDb = std::get_if<event::SentDatabaseChanges>(&event)) {
        for (const auto& [zone, error] : sentDb->failedZoneSaves)
            ORV_LOG_ERROR(historySync) << "zone save failed — " << error.numericCode();
    } else if (auto* sent = std::get_if<event::SentRecordZoneChanges>(&event)) {
        handleSentRecordZoneChanges(*sent);
    } else if (std::holds_alternative<event::DidFetchChanges>(event)) {
        concludeFetch();
    } else if (auto* failed = std::get_if<event::FailedToFetchChanges>(&event)) {
        // The folder itself failed (it logged why): said until a fetch gets through again.
        const bool inStepBefore = status_ == HistorySyncStatus::starting || status_ == HistorySyncStatus::upToDate ||
                                  status_ == HistorySyncStatus::partlyUnreadable;
        // noAccount and storageFull are not covered up by this, and a repeated failure is not
        // published twice. Other error codes leave the status as it is.
        if (failed->error.code == CloudError::Code::serviceUnavailable && inStepBefore)
            publish(HistorySyncStatus::folderUnreadable);
    }
}

// Only a fetch has read what the other devices wrote, so only a fetch concludes "up to date"; a send
// alone tells nothing of them.
void HistorySync::concludeFetch() {
    const int unreadable = container_->unreadableEntries();
    // Compared before the old count is overwritten. Going from 3 to 5 logs and publishes again, 3
    // to 3 does neither, and 3 to 0 publishes upToDate without a log line.
    const bool changed = unreadable != unreadable_;
    unreadable_ = unreadable;
    if (changed && unreadable > 0)
        ORV_LOG_ERROR(historySync) << unreadable << " of the sync folder's entries could not be read";
    switch (status_) {
    case HistorySyncStatus::starting:
    case HistorySyncStatus::upToDate:
    case HistorySyncStatus::partlyUnreadable:
    case HistorySyncStatus::folderUnreadable:
        // Published again when only the count changed, so that its text follows.
        if (inStep() != status_ || changed) publish(inStep());
        break;
    // A fetch does not settle these two: noAccount ends when an account is there again,
    // storageFull when a send gets through.
    case HistorySyncStatus::noAccount:
    case HistorySyncStatus::storageFull: break;
    }
}

HistorySyncStatus HistorySync::inStep() const {
    return unreadable_ > 0 ? HistorySyncStatus::partlyUnreadable : HistorySyncStatus::upToDate;
}

std::optional<RecordZoneChangeBatch> HistorySync::nextRecordZoneChangeBatch(const SendChangesContext& context,
                                                                             CloudSyncEngine& engine) {
    // A copy, because the callback below may remove pending changes while this list is being
    // worked through.
    std::vector<PendingRecordZoneChange> kept;
    for (const auto& p : engine.pendingRecordZoneChanges())
        if (context.options.scope.contains(p.recordID)) kept.push_back(p);
    if (kept.empty()) return std::nullopt;
    auto records = store_->records();
    // Nothing is sent and nothing is removed, so the pending changes are still there for a later
    // attempt.
    if (!records) {
        ORV_LOG_ERROR(historySync) << "could not read local history to send a batch";
        return std::nullopt;
    }
    // The newest of several records with one id wins (records() is newest first, stable).
    std::unordered_map<QUuid, HistoryRecord, QUuidHash> byID;
    // try_emplace keeps the first entry for an id and ignores later ones, which makes the newest
    // win.
    for (HistoryRecord& r : *records) byID.try_emplace(r.id, std::move(r));
    const ZoneID zone = zoneID_;
    return RecordZoneChangeBatch::make(kept, [&](const RecordID& id) -> std::optional<CloudRecord> {
        if (id.zoneID == zone) {
            if (auto uuid = parseUuid(id.recordName)) {
                if (auto it = byID.find(*uuid); it != byID.end()) return HistoryCloudRecord::makeRecord(it->second, zone);
            }
        }
        // The history holds no record for this id, for instance because it was deleted after being
        // queued. The pending save is withdrawn, or it would come up again in each following
        // batch.
        engine.removePendingRecordZoneChanges({{Kind::saveRecord, id}});
        return std::nullopt;
    });
}

void HistorySync::handleSentRecordZoneChanges(const event::SentRecordZoneChanges& event) {
    using C = CloudError::Code;
    std::vector<HistoryRecord> serverVersions;
    bool quotaFailure = false;
    for (const event::FailedRecordSave& failed : event.failedRecordSaves) {
        const RecordID& id = failed.record.recordID;
        // Transient failures are neither queued again nor logged here.
        if (failed.error.isTransient()) continue;
        switch (failed.error.code) {
        // The cloud no longer has the record this save was based on, so it is queued once more.
        case C::unknownItem: engine_->addPendingRecordZoneChanges({{Kind::saveRecord, id}}); break;
        // The cloud's version wins: it is collected here and written over the local record below.
        case C::serverRecordChanged:
            if (failed.error.serverRecord)
                if (auto r = HistoryCloudRecord::historyRecord(*failed.error.serverRecord, userID_))
                    serverVersions.push_back(std::move(*r));
            break;
        case C::quotaExceeded:
            // Queued again so that the entry can still go out once there is room.
            engine_->addPendingRecordZoneChanges({{Kind::saveRecord, id}});
            quotaFailure = true;
            break;
        case C::zoneNotFound:
        case C::userDeletedZone:
            // During deleteCloudHistory() a missing zone is the aim; queuing it here would bring
            // the history back. Otherwise the zone is queued along with the record, which cannot
            // be saved without it.
            if (!deleting_) {
                engine_->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, zoneID_}});
                engine_->addPendingRecordZoneChanges({{Kind::saveRecord, id}});
            }
            break;
        default: ORV_LOG_ERROR(historySync) << "history entry not sent — " << failed.error.numericCode(); break;
        }
    }
    // A record already missing from the cloud needs no deletion, so that error is passed over.
    for (const auto& [id, error] : event.failedRecordDeletes)
        if (error.code != C::unknownItem) ORV_LOG_ERROR(historySync) << "history deletion not sent — " << error.numericCode();
    if (!serverVersions.empty()) applyFetched(serverVersions, {});
    // One quota failure is enough for storageFull, even if other records of the batch were saved.
    // The status is left again only after a batch that saved something and had no such failure.
    if (quotaFailure) {
        if (status_ != HistorySyncStatus::storageFull) publish(HistorySyncStatus::storageFull);
    } else if (status_ == HistorySyncStatus::storageFull && !event.savedRecords.empty()) {
        publish(inStep());
    }
}

void HistorySync::handleAccountChange(const event::AccountChange& event) {
    switch (event.type) {
    case event::AccountChange::Type::signIn:
    case event::AccountChange::Type::switchAccounts:
        // The account now in use may hold none of this history, so everything is queued and the
        // status waits at starting for the next fetch.
        enqueueAll();
        if (status_ != HistorySyncStatus::starting) publish(HistorySyncStatus::starting);
        break;
    case event::AccountChange::Type::signOut:
        // Signing out changes only the status; the local history and the pending changes stay.
        if (status_ != HistorySyncStatus::noAccount) publish(HistorySyncStatus::noAccount);
        break;
    }
}

}  // namespace orvelle::storage

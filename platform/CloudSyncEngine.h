#pragma once

#include "core/Clock.h"
#include "platform/CloudDatabase.h"
#include "platform/FolderWatch.h"
#include "platform/WorkerQueue.h"

#include <QByteArray>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <variant>

namespace orvelle::platform::cloud {

struct PendingRecordZoneChange {
    enum class Kind { saveRecord, deleteRecord };
    Kind kind;
    RecordID recordID;
    bool operator==(const PendingRecordZoneChange&) const = default;
};

struct PendingDatabaseChange {
    enum class Kind { saveZone, deleteZone };
    Kind kind;
    ZoneID zoneID;
    bool operator==(const PendingDatabaseChange&) const = default;
};

// What an engine remembers between runs, opaque to its users (JSON inside).
struct StateSerialization {
    QByteArray data;
    bool operator==(const StateSerialization&) const = default;
};

namespace event {
struct StateUpdate {
    StateSerialization stateSerialization;
};
struct AccountChange {
    enum class Type { signIn, signOut, switchAccounts };
    Type type;
};
struct FetchedDatabaseChanges {
    std::vector<ZoneID> modifications;
    std::vector<ZoneDeletion> deletions;
};
struct FetchedRecordZoneChanges {
    std::vector<CloudRecord> modifications;
    std::vector<RecordDeletion> deletions;
};
struct SentDatabaseChanges {
    std::vector<ZoneID> savedZones;
    std::vector<std::pair<ZoneID, CloudError>> failedZoneSaves;
    std::vector<ZoneID> deletedZoneIDs;
    std::vector<std::pair<ZoneID, CloudError>> failedZoneDeletes;
};
struct FailedRecordSave {
    CloudRecord record;
    CloudError error;
};
struct SentRecordZoneChanges {
    std::vector<CloudRecord> savedRecords;
    std::vector<FailedRecordSave> failedRecordSaves;
    std::vector<RecordID> deletedRecordIDs;
    std::vector<std::pair<RecordID, CloudError>> failedRecordDeletes;
};
struct WillFetchChanges {};
struct DidFetchChanges {};
// A fetch that began (WillFetchChanges) and could not read the database.
struct FailedToFetchChanges {
    CloudError error;
};
struct WillSendChanges {};
struct DidSendChanges {};
}  // namespace event

using SyncEvent = std::variant<event::StateUpdate, event::AccountChange, event::FetchedDatabaseChanges,
                               event::FetchedRecordZoneChanges, event::SentDatabaseChanges, event::SentRecordZoneChanges,
                               event::WillFetchChanges, event::DidFetchChanges, event::FailedToFetchChanges, event::WillSendChanges,
                               event::DidSendChanges>;

// Which changes a send covers: all of them, or those of some zones.
struct SendChangesScope {
    std::optional<std::set<ZoneID>> zoneIDs;  // none: all
    bool contains(const RecordID& id) const { return !zoneIDs || zoneIDs->contains(id.zoneID); }
};
struct SendChangesOptions {
    SendChangesScope scope;
};
struct SendChangesContext {
    SendChangesOptions options;
};

struct RecordZoneChangeBatch {
    std::vector<CloudRecord> recordsToSave;
    std::vector<RecordID> recordIDsToDelete;
    // A batch of the given pending changes: saves ask `recordProvider` for their record (none leaves
    // the save out), deletions need no record.
    static RecordZoneChangeBatch make(const std::vector<PendingRecordZoneChange>& pending,
                                      const std::function<std::optional<CloudRecord>(const RecordID&)>& recordProvider);
};

class CloudSyncEngine;

class SyncEngineDelegate {
public:
    virtual ~SyncEngineDelegate() = default;
    virtual void handleEvent(const SyncEvent& event, CloudSyncEngine& engine) = 0;
    virtual std::optional<RecordZoneChangeBatch> nextRecordZoneChangeBatch(const SendChangesContext& context,
                                                                           CloudSyncEngine& engine) = 0;
};

// Keeps the pending changes of one device and moves them to and from the database. Lives on the thread
// that made it; every delegate call happens there. The database is only used on a worker of its own
// (WorkerQueue): a folder that is slow, held by another computer or hung never holds this thread, and
// each round's results come back here in order. With automatic synchronisation on, it fetches soon
// after it is made and whenever the shared folder changes, and sends shortly after changes are queued
// (timed through the given Clock).
class CloudSyncEngine : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        std::shared_ptr<CloudDatabase> database;
        std::optional<StateSerialization> stateSerialization;
        SyncEngineDelegate* delegate = nullptr;
        bool automaticallySync = true;
    };
    // How a fetch or send ended, told on this thread.
    using Done = std::function<void(std::expected<void, CloudError>)>;

    // Automatic sends and fetches wait on `clock`.
    CloudSyncEngine(Configuration configuration, Clock& clock, QObject* parent = nullptr);
    // Ends at once: a round under way is left to the worker, which drops its result.
    ~CloudSyncEngine() override;

    // The pending changes; every change of them is reported to the delegate as a state update.
    const std::vector<PendingRecordZoneChange>& pendingRecordZoneChanges() const { return pendingRecordZone_; }
    const std::vector<PendingDatabaseChange>& pendingDatabaseChanges() const { return pendingDatabase_; }
    void addPendingRecordZoneChanges(const std::vector<PendingRecordZoneChange>& changes);
    void removePendingRecordZoneChanges(const std::vector<PendingRecordZoneChange>& changes);
    void addPendingDatabaseChanges(const std::vector<PendingDatabaseChange>& changes);
    void removePendingDatabaseChanges(const std::vector<PendingDatabaseChange>& changes);

    // Records this device has sent or fetched and that still exist as far as it knows.
    bool knows(const RecordID& id) const { return known_.contains(id); }

    // One round at a time, in the order asked (a round asked again while it waits is not repeated);
    // each starts by noticing an account change. `done` is told how it ended, unless the engine is
    // gone first.
    // A fetch fails with the database's error when it could not be used.
    void fetchChanges(Done done = {});
    // A send fails with the first zone change the database refused for good, or the first failure of
    // the database itself (`serviceUnavailable`: that change stays queued); every failure also reaches
    // the delegate in the send events.
    void sendChanges(const SendChangesOptions& options = {}, Done done = {});
    // The database's account status, read after the rounds asked before.
    void readAccountStatus(std::function<void(std::expected<AccountStatus, CloudError>)> done);
    // A round is under way or waiting.
    bool isBusy() const { return !rounds_.empty(); }

    StateSerialization serialization() const;
    const QString& deviceID() const { return device_; }

private:
    struct Round {
        bool send = false;
        bool started = false;
        SendChangesOptions options;
        std::vector<Done> done;
        std::optional<CloudError> failure;  // send: the first failure to report
        std::set<std::pair<int, RecordID>> attempted;
    };
    struct AccountProbe {
        bool reachable = true;
        std::expected<AccountStatus, CloudError> status;
        QString accountID;
    };
    struct BatchResult;

    // Takes over a saved state; false (and nothing taken) when it does not read as one of ours.
    bool restore(const QByteArray& data);
    void stateChanged();
    void emitEvent(const SyncEvent& event);
    void scheduleSend();
    void scheduleFetch();
    void ask(Round round);
    void beginRound();
    void probed(const AccountProbe& probe);
    void fetched(std::expected<CloudDatabase::Changes, CloudError> changes);
    void sendZoneChanges();
    void sendNextBatch();
    void sentBatch(const BatchResult& result);
    void endRound(std::expected<void, CloudError> outcome);
    std::optional<event::AccountChange> checkAccount(const AccountProbe& probe);

    Configuration config_;
    Clock& clock_;
    QString device_;
    QString token_;
    QString account_;
    bool accountKnown_ = false;
    std::vector<PendingRecordZoneChange> pendingRecordZone_;
    std::vector<PendingDatabaseChange> pendingDatabase_;
    std::set<RecordID> known_;
    TimerHandle sendTimer_;
    TimerHandle fetchTimer_;
    std::unique_ptr<FolderWatch> watch_;
    std::deque<Round> rounds_;  // the first is under way
    WorkerQueue worker_;        // last: it goes first, and no result comes back after it
};

}  // namespace orvelle::platform::cloud

#pragma once

#include "core/Clock.h"
#include "platform/CloudDatabase.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <set>
#include <variant>

class QFileSystemWatcher;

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
struct WillSendChanges {};
struct DidSendChanges {};
}  // namespace event

using SyncEvent = std::variant<event::StateUpdate, event::AccountChange, event::FetchedDatabaseChanges,
                               event::FetchedRecordZoneChanges, event::SentDatabaseChanges, event::SentRecordZoneChanges,
                               event::WillFetchChanges, event::DidFetchChanges, event::WillSendChanges,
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
// that made it; every delegate call happens there, synchronously. With automatic synchronisation on,
// it fetches soon after it is made and whenever the shared folder changes, and sends shortly after
// changes are queued (timed through the given Clock).
class CloudSyncEngine : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        std::shared_ptr<CloudDatabase> database;
        std::optional<StateSerialization> stateSerialization;
        SyncEngineDelegate* delegate = nullptr;
        bool automaticallySync = true;
    };

    // Automatic sends and fetches wait on `clock`.
    CloudSyncEngine(Configuration configuration, Clock& clock, QObject* parent = nullptr);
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

    // Fails with the database's error when it could not be used.
    std::expected<void, CloudError> fetchChanges();
    // Fails with the first zone change the database refused for good, or the first failure of the
    // database itself (`serviceUnavailable`: that change stays queued); every failure also reaches the
    // delegate in the send events.
    std::expected<void, CloudError> sendChanges(const SendChangesOptions& options = {});

    StateSerialization serialization() const;
    const QString& deviceID() const { return device_; }

private:
    // Takes over a saved state; false (and nothing taken) when it does not read as one of ours.
    bool restore(const QByteArray& data);
    void stateChanged();
    void emitEvent(const SyncEvent& event);
    void scheduleSend();
    void scheduleFetch();
    std::optional<event::AccountChange> checkAccount();
    // One fetch or send at a time (false: one is under way); each starts by noticing an account change.
    bool beginRound();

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
    QFileSystemWatcher* watcher_ = nullptr;
    bool busy_ = false;
};

}  // namespace orvelle::platform::cloud

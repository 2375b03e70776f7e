#pragma once

#include "platform/CloudSyncEngine.h"
#include "storage/HistoryStore.h"
#include "storage/HistorySyncState.h"

#include <QObject>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>

namespace orvelle::storage {

// `partlyUnreadable`: in step with everything the folder's journal holds except `unreadableEntries()`
// entries this device cannot open (another passphrase's, or damaged ones). `folderUnreadable`: the last
// fetch could not use the folder at all (its journal refused or unreadable, its lock unusable).
enum class HistorySyncStatus { starting, upToDate, noAccount, storageFull, partlyUnreadable, folderUnreadable };
QString toString(HistorySyncStatus status);

// Why deleting the cloud history did not succeed: the send failed (with the database's error), or
// the zone deletion was still undelivered when it ended.
struct HistorySyncFailure {
    enum class Case { engine, cloudUnreachable };
    Case kind = Case::engine;
    std::optional<platform::cloud::CloudError> engineError;
    QString description() const;
    bool operator==(const HistorySyncFailure&) const = default;
};

// Keeps one user's local history and the user's private cloud zone in step. Lives on the main thread;
// the store's change handler may run on any thread and only queues the change here.
class HistorySync : public QObject, public platform::cloud::SyncEngineDelegate {
    Q_OBJECT
public:
    using CloudDatabase = platform::cloud::CloudDatabase;

    HistorySync(QString userID, std::shared_ptr<HistoryStore> store, std::shared_ptr<CloudDatabase> container,
                std::shared_ptr<const HistorySyncStateStoring> stateStore, std::function<void()> onRemoteChange,
                std::function<void(HistorySyncStatus)> onStatus, Clock& clock, QObject* parent = nullptr);
    ~HistorySync() override;

    using Deleted = std::function<void(std::expected<void, HistorySyncFailure>)>;
    using AccountRead = std::function<void(std::expected<platform::cloud::AccountStatus, platform::cloud::CloudError>)>;

    void start();
    // Starts without reaching the folder (it is away): local changes are queued and kept with the
    // state, for a later start to send.
    void startPaused();
    void stop(bool discardingState);
    // Fetches, then sends; `done` follows unless the synchronisation stops first.
    void syncNow(std::function<void()> done = {});
    // The folder's account status, read off this thread.
    void readAccountStatus(AccountRead done);
    // Deletes the user's zone from the cloud, then stops; `done` is told how it went.
    void deleteCloudHistory(Deleted done);

    void enqueue(const HistoryChange& change);
    void enqueueAll();
    void refreshAccountStatus();
    void applyFetched(const std::vector<HistoryRecord>& saved, const std::vector<QUuid>& deleted);

    // Engine-facing side.
    void handleEvent(const platform::cloud::SyncEvent& event, platform::cloud::CloudSyncEngine& engine) override;
    std::optional<platform::cloud::RecordZoneChangeBatch> nextRecordZoneChangeBatch(
        const platform::cloud::SendChangesContext& context, platform::cloud::CloudSyncEngine& engine) override;

    const QString& userID() const { return userID_; }
    const platform::cloud::ZoneID& zoneID() const { return zoneID_; }
    HistorySyncStatus status() const { return status_; }
    // The entries the last fetch could not read.
    int unreadableEntries() const { return unreadable_; }
    bool isDeleting() const { return deleting_; }
    platform::cloud::CloudSyncEngine* engine() const { return engine_.get(); }
    const std::shared_ptr<CloudDatabase>& container() const { return container_; }

private:
    struct Feed;
    void publish(HistorySyncStatus status);
    void makeEngine(std::optional<StateSerialization> state, bool automatic);
    void begin(bool automatic);
    void startFeed();
    void endFeed();
    void drainFeed();
    void queueUnknownLocalRecords();
    void handleSentRecordZoneChanges(const platform::cloud::event::SentRecordZoneChanges& event);
    void handleAccountChange(const platform::cloud::event::AccountChange& event);
    void concludeFetch();
    // What a completed fetch or a send that got through concludes: up to date, or not all of it.
    HistorySyncStatus inStep() const;

    const QString userID_;
    const platform::cloud::ZoneID zoneID_;
    const std::shared_ptr<HistoryStore> store_;
    const std::shared_ptr<CloudDatabase> container_;
    const std::shared_ptr<const HistorySyncStateStoring> stateStore_;
    const std::function<void()> onRemoteChange_;
    const std::function<void(HistorySyncStatus)> onStatus_;
    Clock& clock_;
    std::unique_ptr<platform::cloud::CloudSyncEngine> engine_;
    std::shared_ptr<Feed> feed_;
    bool discardState_ = false;
    HistorySyncStatus status_ = HistorySyncStatus::starting;
    bool deleting_ = false;
    int unreadable_ = 0;
};

}  // namespace orvelle::storage

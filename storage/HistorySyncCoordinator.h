#pragma once

#include "core/UserDefaults.h"
#include "platform/WorkerQueue.h"
#include "storage/HistorySync.h"
#include "storage/SyncFolderKeys.h"

#include <QObject>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orvelle::storage {

// The one place the application switches history synchronisation on and off, per signed-in user, and
// deletes a user's cloud history. Main thread only; the chosen folder is looked at and opened aside, so a
// folder on a mount that hangs never holds the window.
class HistorySyncCoordinator : public QObject {
    Q_OBJECT
public:
    using Directory = std::function<std::expected<QString, QString>()>;
    using StoreFor = std::function<std::shared_ptr<HistoryStore>(const QString& userID)>;
    // The chosen folder's container, or why there is none (a null one: it could not be opened), handed
    // to `done` on this thread once the folder has been opened (aside).
    using Container = SyncFolderKeys::Opened;
    using ContainerFor = std::function<void(const QString& identifier, std::function<void(Container)> done)>;

    HistorySyncCoordinator(QString containerIdentifier, Directory directory, StoreFor storeFor,
                           std::function<void()> onRemoteChange, UserDefaults& defaults, ContainerFor containerFor,
                           Clock& clock, QObject* parent = nullptr);
    ~HistorySyncCoordinator() override;

    static QString enabledKey() { return QStringLiteral("historySyncEnabled"); }
    // The folder this device's synchronisation goes through, shared with the user's other devices.
    static QString folderKey() { return QStringLiteral("orvelle.historySync.folder"); }
    // The status while synchronisation is on but has nowhere to go.
    static QString notSetUpText() { return QStringLiteral("Not set up: no sync folder is chosen. Your history stays on this device only."); }
    // The status while a folder is chosen but cannot be used: this computer does not hold its key (it was
    // set up again elsewhere, or the keyring is locked).
    static QString notOpenedText() {
        return QStringLiteral("Not started: the sync folder could not be opened. Choose it again to enter its passphrase; "
                              "until then your history stays on this device only.");
    }

    // The status while the chosen folder holds other computers' entries but not yet the key file they
    // are sealed under (a file-sync tool brings it later).
    static QString keyNotArrivedText() {
        return QStringLiteral("Waiting for the sync folder\u2019s key: the folder holds history from your other computers, "
                              "but its key file has not reached this computer yet. Its passphrase is asked for when it "
                              "arrives; until then your history stays on this device only.");
    }
    // How often a folder that is away, or waits for its key file, is looked at again.
    static constexpr std::chrono::seconds recheckInterval{5};

    // The status while some entries of the folder cannot be read here.
    static QString unreadableText(int entries);

    const std::optional<HistorySyncStatus>& status() const { return status_; }
    bool isEnabled() const { return isEnabled_; }
    QString statusText() const;
    HistorySync* currentSync() const { return sync_.get(); }
    // The chosen folder is away (an unplugged drive, a sync tool not started): nothing is written to it,
    // local changes wait, and synchronisation goes on once it is back.
    bool isFolderAway() const { return away_; }
    // The chosen folder waits for its key file to arrive.
    bool awaitsFolderKey() const { return keyNotArrived_; }
    // Whether the chosen folder held its key file when last looked at.
    bool folderHasKeyFile() const { return hasKeyFile_; }
    // The chosen folder is being looked at or opened, aside: what follows from it comes after.
    bool isOpening() const { return opening_ != 0 || rechecking_; }
    const std::optional<QString>& userID() const { return userID_; }
    // The chosen sync folder; none until one is chosen.
    std::optional<QString> folder() const;

    void setUser(const QString& userID);
    void stop();
    // `done` follows the fetch and send, or at once when nothing synchronises.
    void syncNow(std::function<void()> done = {});
    void setEnabled(bool on);
    // Synchronises through `folder` from now on (when on). What the saved states knew was the old
    // folder's, so they are dropped and the next start sends the whole history.
    void setFolder(const QString& folder);
    // The folder's key on this computer changed (its passphrase was given): starts again from the
    // whole folder, since what the saved states skipped may be readable now.
    void reopenFolder();
    // True when the user's cloud history is gone (or there is no account on this device to hold one).
    bool deleteCloudHistory(const QString& userID);

signals:
    void statusChanged();
    void isEnabledChanged();
    void folderChanged();

private:
    void setStatus(std::optional<HistorySyncStatus> status, int unreadable = 0);
    void startIfNeeded();
    void stopSync(bool discardingState);
    // Looks at the chosen folder again while there is one to sync with, every `recheckInterval`.
    void watchFolder();
    void recheckFolder();
    // What the chosen folder showed when looked at (aside).
    struct Look {
        bool there = false;       // it is a folder
        bool hasKeyFile = false;  // it holds its key file
    };
    static Look lookAt(const QString& folder);
    void looked(quint64 opening, const std::optional<Look>& look);
    void rechecked(const QString& folder, const Look& look);
    struct Made {
        std::unique_ptr<HistorySync> sync;
        quint64 generation = 0;
        bool notSetUp = false;       // nothing to sync with: no folder (container) is set up
        bool keyNotArrived = false;  // the folder is there, but its key file is not yet
    };
    // Hands `done` the user's synchronisation once its container is open, unless this goes first.
    void makeSync(const QString& userID, std::function<void(Made)> done);
    Made made(const QString& userID, std::shared_ptr<HistoryStore> store, const QString& directory, Container container);
    void started(quint64 opening, Made made);

    QString containerIdentifier_;
    Directory directory_;
    StoreFor storeFor_;
    std::function<void()> onRemoteChange_;
    UserDefaults& defaults_;
    ContainerFor containerFor_;
    Clock& clock_;
    std::optional<HistorySyncStatus> status_;
    int unreadable_ = 0;  // entries of the folder the current synchronisation cannot read
    bool isEnabled_ = true;
    bool notSetUp_ = false;
    bool keyNotArrived_ = false;
    bool away_ = false;
    bool hasKeyFile_ = false;
    quint64 opening_ = 0;  // the start under way: the folder is looked at and opened
    quint64 lastOpening_ = 0;
    bool rechecking_ = false;  // the folder is looked at again
    int unansweredChecks_ = 0;  // re-checks that found the folder still being looked at (a mount that hangs)
    TimerHandle recheck_;
    std::unique_ptr<HistorySync> sync_;
    quint64 syncGeneration_ = 0;  // of `sync_`
    quint64 lastGeneration_ = 0;
    std::optional<QString> userID_;
    platform::WorkerQueue folderWork_;  // last: it goes first, and no answer comes back after it
};

}  // namespace orvelle::storage

#pragma once

#include "core/UserDefaults.h"
#include "storage/HistorySync.h"

#include <QObject>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orvelle::storage {

// The one place the application switches history synchronisation on and off, per signed-in user, and
// deletes a user's cloud history. Main thread only.
class HistorySyncCoordinator : public QObject {
    Q_OBJECT
public:
    using Directory = std::function<std::expected<QString, QString>()>;
    using StoreFor = std::function<std::shared_ptr<HistoryStore>(const QString& userID)>;
    using ContainerFor = std::function<std::shared_ptr<platform::cloud::CloudDatabase>(const QString& identifier)>;

    HistorySyncCoordinator(QString containerIdentifier, Directory directory, StoreFor storeFor,
                           std::function<void()> onRemoteChange, UserDefaults& defaults, ContainerFor containerFor,
                           Clock& clock, QObject* parent = nullptr);
    ~HistorySyncCoordinator() override;

    static QString enabledKey() { return QStringLiteral("historySyncEnabled"); }
    // The status while synchronisation is on but has nowhere to go.
    static QString notSetUpText() { return QStringLiteral("Not set up: no sync folder is chosen. Your history stays on this device only."); }

    const std::optional<HistorySyncStatus>& status() const { return status_; }
    bool isEnabled() const { return isEnabled_; }
    QString statusText() const;
    HistorySync* currentSync() const { return sync_.get(); }
    const std::optional<QString>& userID() const { return userID_; }

    void setUser(const QString& userID);
    void stop();
    void syncNow();
    void setEnabled(bool on);
    // True when the user's cloud history is gone (or there is no account on this device to hold one).
    bool deleteCloudHistory(const QString& userID);

signals:
    void statusChanged();
    void isEnabledChanged();

private:
    void setStatus(std::optional<HistorySyncStatus> status);
    void startIfNeeded();
    void stopSync(bool discardingState);
    struct Made {
        std::unique_ptr<HistorySync> sync;
        quint64 generation = 0;
        bool notSetUp = false;  // nothing to sync with: no folder (container) is set up
    };
    Made makeSync(const QString& userID);

    QString containerIdentifier_;
    Directory directory_;
    StoreFor storeFor_;
    std::function<void()> onRemoteChange_;
    UserDefaults& defaults_;
    ContainerFor containerFor_;
    Clock& clock_;
    std::optional<HistorySyncStatus> status_;
    bool isEnabled_ = true;
    bool notSetUp_ = false;
    std::unique_ptr<HistorySync> sync_;
    quint64 syncGeneration_ = 0;  // of `sync_`
    quint64 lastGeneration_ = 0;
    std::optional<QString> userID_;
};

}  // namespace orvelle::storage

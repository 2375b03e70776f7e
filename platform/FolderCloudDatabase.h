#pragma once

#include "platform/CloudDatabase.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace orvelle::platform::cloud {

// The private cloud database kept in a folder: two instances over one folder (say, a folder that a
// file-sync service mirrors, or two devices in a test) see each other's changes. The folder holds an
// append-only journal of sealed entries (AES-GCM under the container's key) and an account file; no
// record value, zone name or record name is stored in the clear. Entries it cannot open (sealed under
// another key, or damaged) are counted, not applied. Writers serialise through a lock file.
// A folder that cannot be used (its lock, journal or account file) is logged, and the operation fails
// with `serviceUnavailable`, which the sync engine keeps the change queued for and reports.
class FolderCloudDatabase final : public CloudDatabase {
public:
    FolderCloudDatabase(QString folder, QByteArray key);

    std::expected<AccountStatus, CloudError> accountStatus() override;
    QString accountID() override;
    bool isReachable() override;
    std::optional<CloudError> saveZone(const ZoneID& zone, const QString& device) override;
    std::optional<CloudError> deleteZone(const ZoneID& zone, const QString& device) override;
    std::expected<CloudRecord, CloudError> saveRecord(const CloudRecord& record, const QString& device) override;
    std::optional<CloudError> deleteRecord(const RecordID& id, const QString& device) override;
    std::expected<Changes, CloudError> fetchChanges(const QString& sinceToken, const QString& device) override;
    QString localFolder() const override { return folder_; }
    int unreadableEntries() const override { return unreadable_; }

    // The account of everyone who uses this folder (absent file: available, account "local").
    std::optional<CloudError> setAccount(AccountStatus status, const QString& accountID = QStringLiteral("local"));
    // Server-side events, as the service or the user's other tools cause them.
    std::optional<CloudError> removeZoneOnServer(const ZoneID& zone, ZoneDeletion::Reason reason);
    // How many records the account may hold (quotaExceeded beyond); negative: no limit.
    std::optional<CloudError> setRecordQuota(int records);

    // This instance only: a device without network, a failing account request, a failing next call.
    void setReachable(bool reachable);
    void failAccountStatus(std::optional<CloudError> error);
    void failNextChange(std::optional<CloudError> error);

    const QString& folder() const { return folder_; }
    // Whether the folder's journal holds an entry sealed under `key`.
    static bool holdsEntriesSealedWith(const QString& folder, const QByteArray& key);
    // Whether the folder's journal holds anything at all (not read: its size is enough).
    static bool holdsEntries(const QString& folder);

private:
    struct Server;
    struct Entry;
    std::expected<Server, CloudError> replay() const;
    std::optional<CloudError> append(const Entry& entry);
    std::optional<CloudError> takeInjectedFailure();
    struct Account {
        AccountStatus status = AccountStatus::available;
        QString id = QStringLiteral("local");
        int quota = -1;
    };
    std::expected<Account, CloudError> account() const;
    // Reads, changes and writes the account file under the folder's lock.
    std::optional<CloudError> changeAccount(const std::function<void(Account&)>& change);

    QString folder_;
    QByteArray key_;
    std::mutex mutex_;
    bool reachable_ = true;
    std::optional<CloudError> accountFailure_;
    std::optional<CloudError> nextChangeFailure_;
    mutable std::atomic<int> unreadable_ = 0;  // as the last read of the journal found
};

}  // namespace orvelle::platform::cloud

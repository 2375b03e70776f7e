#include "storage/HistoryLocation.h"

#include "platform/Crypto.h"
#include "platform/Files.h"
#include "storage/HistoryStore.h"
#include "storage/StorageLog.h"

#include <QDir>

#include <map>

namespace orvelle::storage::HistoryLocation {

QString digestPrefix(const QString& userID) {
    return QString::fromLatin1(platform::crypto::sha256(userID.toUtf8()).left(8).toHex());
}

QString fileName(const QString& userID) {
    return QStringLiteral("history-") + digestPrefix(userID) + QStringLiteral(".sealed");
}

QString fileURL(const QString& userID, const QString& folder) { return QDir(folder).filePath(fileName(userID)); }

int migrateLegacyHistory(const QString& folder, const std::shared_ptr<const HistorySealing>& sealing) {
    const QString legacyPath = QDir(folder).filePath(legacyFileName());
    if (!platform::fileExists(legacyPath)) return 0;
    HistoryStore legacy(legacyPath, sealing);
    auto records = legacy.records();
    if (!records) {
        ORV_LOG_ERROR(historyLocation) << "legacy history could not be read — leaving it in place";
        return 0;
    }
    // Grouped in first-seen order so a partial run fails at the same user again.
    std::vector<QString> order;
    std::map<QString, std::vector<HistoryRecord>> byUser;
    for (HistoryRecord& r : *records) {
        auto [it, inserted] = byUser.try_emplace(r.userID);
        if (inserted) order.push_back(r.userID);
        it->second.push_back(std::move(r));
    }
    int moved = 0;
    for (const QString& user : order) {
        HistoryStore store(fileURL(user, folder), sealing);
        // Skips only records the user's file already holds identically: a re-run after a partial
        // migration adds nothing twice, and an entry that merely shares an id with another is kept.
        // Every entry is then in the user's file, so the legacy file can go once all users are done.
        auto added = store.saveMissing(std::move(byUser[user]));
        if (!added) {
            ORV_LOG_ERROR(historyLocation) << "a record could not be migrated — keeping the legacy file";
            return 0;
        }
        moved += *added;
    }
    (void)platform::removeFile(legacyPath);
    ORV_LOG(historyLocation) << "split a legacy history of " << records->size() << " records across " << order.size()
                             << " users";
    return moved;
}

}  // namespace orvelle::storage::HistoryLocation

/*
 * Joins the history classes to the user's data folder and the keychain. The folder is passed on as
 * an expected value, so a failed lookup reaches makeHistoryStore and migrateLegacyHistory, which
 * stop on it before building a sealing. The cache is the one object kept here for the whole
 * process.
 */
#include "storage/HistoryServices.h"

#include "storage/DeviceHistorySealing.h"
#include "storage/StorageLog.h"
#include "storage/HistoryLocation.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace orvelle::storage {

std::expected<QString, QString> historyStoreDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return std::unexpected(QStringLiteral("no user data folder"));
    return QDir(base).filePath(QStringLiteral("com.tarnwick.orvelle.macosapp"));
}

bool makePrivateHistoryFolder(const QString& directory) {
    if (auto made = platform::createFolders(directory, 0700); !made) {
        ORV_LOG_ERROR(history) << "history folder not made: " << made.error().description;
        return false;
    }
    // Sets the mode on a folder that already existed too, not just on a new one.
    if (::chmod(QFile::encodeName(directory).constData(), 0700) != 0) {
        ORV_LOG_ERROR(history) << "history folder not made private: " << qt_error_string(errno);
        return false;
    }
    return true;
}

SecureStore applicationSecureStore() {
    const SharedIdentifiers ids = SharedIdentifiers::application();
    return SecureStore(makeKeychainBackend(ids, applicationKeychainService(), KeychainScope::appOnly), ids);
}

std::shared_ptr<HistoryStore> makeHistoryStore(const QString& userID, const std::expected<QString, QString>& directory,
                                               const SecureStore& secureStore) {
    if (!directory) {
        ORV_LOG_ERROR(history) << "history store unavailable — could not resolve Application Support";
        return nullptr;
    }
    // Each call gives a separate store with its own mutex, so two for one user could interleave
    // their read and rewrite; HistoryStoreCache serves to share one.
    return std::make_shared<HistoryStore>(HistoryLocation::fileURL(userID, *directory),
                                          std::make_shared<DeviceHistorySealing>(secureStore));
}

HistoryStoreCache& sharedHistoryStores() {
    static HistoryStoreCache cache;
    return cache;
}

int migrateLegacyHistory(const std::expected<QString, QString>& directory, const SecureStore& secureStore) {
    // Without a folder the answer is 0, the same as when nothing was moved.
    if (!directory) return 0;
    return HistoryLocation::migrateLegacyHistory(*directory, std::make_shared<DeviceHistorySealing>(secureStore));
}

}  // namespace orvelle::storage

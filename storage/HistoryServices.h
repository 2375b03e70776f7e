#pragma once

#include "storage/HistoryStore.h"
#include "storage/SecureStore.h"

#include <expected>
#include <memory>

namespace orvelle::storage {

// What the app shell needs to build history stores; it passes the folder and keychain store in.

// The folder of the per-user history files (not created here).
std::expected<QString, QString> historyStoreDirectory();
// Makes the history folder the user's alone (0700), narrowing one an earlier version made open to others:
// the names of the files in it follow the user's id. False (logged) when it cannot be made so.
bool makePrivateHistoryFolder(const QString& directory);
// The keychain store the history sealing uses: the desktop keychain, the application's identifiers,
// its service and its own group.
SecureStore applicationSecureStore();
// A user's store in `directory`, with a fresh sealing over `secureStore`; none (logged) without a folder.
std::shared_ptr<HistoryStore> makeHistoryStore(const QString& userID, const std::expected<QString, QString>& directory,
                                               const SecureStore& secureStore);
// The one process-wide cache of stores.
HistoryStoreCache& sharedHistoryStores();
// Splits a legacy shared history file in `directory`; answers the number of records moved.
int migrateLegacyHistory(const std::expected<QString, QString>& directory, const SecureStore& secureStore);

}  // namespace orvelle::storage

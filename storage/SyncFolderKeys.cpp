#include "storage/SyncFolderKeys.h"

#include "platform/Crypto.h"
#include "platform/FolderCloudDatabase.h"
#include "storage/StorageLog.h"

namespace orvelle::storage {

using namespace platform::cloud;

SyncFolderKeys::SyncFolderKeys(std::shared_ptr<const SecureStore> keychain, PassphrasePolicy policy)
    : keychain_(std::move(keychain)), policy_(policy) {}

std::optional<QByteArray> SyncFolderKeys::held() const {
    auto key = keychain_->read(keychainName());
    if (!key || key->size() != 32) return std::nullopt;
    return key;
}

SyncFolderKeys::Need SyncFolderKeys::inspect(const QString& folder) const {
    auto file = FolderKeyFile::read(folder, policy_);
    if (!file) {
        ORV_LOG_ERROR(historySync) << "sync folder key file not usable — " << file.error().description;
        return {.kind = Need::Case::unusable, .file = std::nullopt, .key = {}, .problem = file.error()};
    }
    const auto key = held();
    if (*file) {
        if (key && (*file)->holds(*key)) return {};
        return {.kind = Need::Case::passphrase, .file = **file, .key = {}, .problem = std::nullopt};
    }
    // A folder this computer wrote before folders carried their key keeps its key, so its journal stays
    // readable; any other folder gets a key of its own.
    const bool ours = key && FolderCloudDatabase::holdsEntriesSealedWith(folder, *key);
    return {.kind = Need::Case::newPassphrase, .file = std::nullopt, .key = ours ? *key : platform::crypto::randomBytes(32),
            .problem = std::nullopt};
}

std::optional<QByteArray> SyncFolderKeys::keyFor(const QString& folder) const {
    const auto key = held();
    if (!key) return std::nullopt;
    auto file = FolderKeyFile::read(folder, policy_);
    if (!file) return std::nullopt;
    if (*file && !(*file)->holds(*key)) return std::nullopt;
    return key;
}

std::shared_ptr<CloudDatabase> SyncFolderKeys::database(const QString& folder) const {
    auto key = keyFor(folder);
    if (!key) return nullptr;
    return std::make_shared<FolderCloudDatabase>(folder, *key);
}

bool SyncFolderKeys::remember(const QByteArray& key) const {
    const SecureStoreResult written = keychain_->write(key, keychainName());
    if (!written.isStored()) ORV_LOG_ERROR(historySync) << "sync folder key not kept in the keychain — " << *written.failureStatus();
    return written.isStored();
}

}  // namespace orvelle::storage

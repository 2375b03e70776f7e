#include "storage/SyncFolderKeys.h"

#include "platform/Crypto.h"
#include "platform/FolderCloudDatabase.h"
#include "storage/StorageLog.h"

#include <QDir>
#include <QFileInfo>

namespace orvelle::storage {

using namespace platform::cloud;

SyncFolderKeys::SyncFolderKeys(std::shared_ptr<const SecureStore> keychain, PassphrasePolicy policy)
    : keychain_(std::move(keychain)), policy_(policy) {}

QString SyncFolderKeys::keychainName(const QString& folder) {
    // One folder reached by two paths is one folder; one that is away keeps the path it was chosen at.
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return QStringLiteral("historySync.folderKey:") + (canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical);
}

std::expected<std::optional<QByteArray>, OSStatus> SyncFolderKeys::held(const QString& name) const {
    auto key = keychain_->readItem(name);
    if (!key) return std::unexpected(key.error());
    if (!*key || (*key)->size() != 32) return std::optional<QByteArray>();
    return key;
}

std::vector<QByteArray> SyncFolderKeys::kept(const QString& item) const {
    // This folder's key as kept here, then the one earlier builds kept for whichever folder was chosen.
    std::vector<QByteArray> kept;
    for (const QString& name : {item, sharedKeychainName()})
        if (auto key = held(name); key && *key) kept.push_back(**key);
    return kept;
}

SyncFolderKeys::Need SyncFolderKeys::inspect(const QString& folder, const std::vector<QByteArray>& kept,
                                             const PassphrasePolicy& policy) {
    auto file = FolderKeyFile::read(folder, policy);
    if (!file) {
        ORV_LOG_ERROR(historySync) << "sync folder key file not usable — " << file.error().description;
        return {.kind = Need::Case::unusable, .file = std::nullopt, .key = {}, .problem = file.error()};
    }
    if (*file) {
        for (const QByteArray& key : kept)
            if ((*file)->holds(key)) return {};
        return {.kind = Need::Case::passphrase, .file = **file, .key = {}, .problem = std::nullopt};
    }
    // A folder this computer wrote before folders carried their key keeps its key, so its journal stays
    // readable. One with entries no key of ours opens is another computer's whose key file has not
    // arrived yet: a key of our own would fork it. Any other folder gets a key of its own.
    for (const QByteArray& key : kept)
        if (FolderCloudDatabase::holdsEntriesSealedWith(folder, key))
            return {.kind = Need::Case::newPassphrase, .file = std::nullopt, .key = key, .problem = std::nullopt};
    if (FolderCloudDatabase::holdsEntries(folder)) return {.kind = Need::Case::keyNotArrived, .file = std::nullopt, .key = {}, .problem = std::nullopt};
    return {.kind = Need::Case::newPassphrase, .file = std::nullopt, .key = platform::crypto::randomBytes(32),
            .problem = std::nullopt};
}

void SyncFolderKeys::open(const QString& folder, std::function<void(Opened)> done) {
    // Three steps: the folder's item (its canonical path) aside, the keys kept under it here (the keychain
    // is this thread's), then the folder's key file and journal aside.
    folderWork_.run([folder] { return keychainName(folder); }, [this, folder, done = std::move(done)](QString item) mutable {
        const auto own = held(item);
        if (!own) return done(std::unexpected(Closed::notOpened));  // the keychain is locked or cannot be reached
        Held kept{.own = *own, .shared = std::nullopt};
        if (auto shared = held(sharedKeychainName()); shared) kept.shared = *shared;
        folderWork_.run([folder, kept, policy = policy_] { return find(folder, kept, policy); },
                        [this, folder, item, done = std::move(done)](Found found) {
                            if (!found.key) return done(std::unexpected(found.key.error()));
                            if (found.takesShared) (void)remember(item, *found.key);
                            done(std::make_shared<FolderCloudDatabase>(folder, *found.key));
                        });
    });
}

SyncFolderKeys::Found SyncFolderKeys::find(const QString& folder, const Held& held, const PassphrasePolicy& policy) {
    auto file = FolderKeyFile::read(folder, policy);
    if (!file) return {.key = std::unexpected(Closed::notOpened)};
    if (held.own && (!*file || (*file)->holds(*held.own))) return {.key = *held.own};
    // The key earlier builds kept for every folder was the chosen folder's: a folder it is shown to open
    // (its key file holds it, or its journal is empty or sealed under it) takes it as its own.
    if (held.shared && QFileInfo(folder).isDir()) {
        const QByteArray& key = *held.shared;
        const bool opens = *file ? (*file)->holds(key)
                                 : !FolderCloudDatabase::holdsEntries(folder) || FolderCloudDatabase::holdsEntriesSealedWith(folder, key);
        if (opens) return {.key = key, .takesShared = true};
    }
    if (!*file && FolderCloudDatabase::holdsEntries(folder)) return {.key = std::unexpected(Closed::keyNotArrived)};
    return {.key = std::unexpected(Closed::notOpened)};
}

bool SyncFolderKeys::remember(const QString& item, const QByteArray& key) const {
    const SecureStoreResult written = keychain_->write(key, item);
    if (!written.isStored()) ORV_LOG_ERROR(historySync) << "sync folder key not kept in the keychain — " << *written.failureStatus();
    return written.isStored();
}

}  // namespace orvelle::storage

#pragma once

#include "platform/CloudDatabase.h"
#include "platform/FolderKeyFile.h"
#include "storage/SecureStore.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace orvelle::storage {

// The sync folder's key on this computer. The folder carries its key sealed under the user's passphrase
// (platform's FolderKeyFile); the keychain keeps the opened key, so the passphrase is asked once per
// computer and folder. Main thread (the keychain); the slow derivations are the caller's to run aside.
class SyncFolderKeys {
public:
    static QString keychainName() { return QStringLiteral("historySync.containerKey"); }

    SyncFolderKeys(std::shared_ptr<const SecureStore> keychain, platform::cloud::PassphrasePolicy policy);

    // What using a folder on this computer takes.
    struct Need {
        enum class Case {
            nothing,        // the keychain holds this folder's key
            newPassphrase,  // the folder holds no key yet: one is made (or this keychain's is reused) and sealed
            passphrase,     // the folder's key file is sealed under a passphrase set elsewhere (or earlier)
            unusable,       // the folder's key file is damaged, refused or unreadable
        };
        Case kind = Case::nothing;
        std::optional<platform::cloud::FolderKeyFile> file;  // passphrase: the folder's key file
        QByteArray key;                                      // newPassphrase: the key to seal
        std::optional<platform::cloud::FolderKeyError> problem;  // unusable: why
    };
    Need inspect(const QString& folder) const;

    // The key the folder's journal is sealed under, as this computer holds it: the keychain's key when
    // the folder's key file holds it, or when the folder has no key file (a folder made before folders
    // carried their key, on the computer that made it); none otherwise.
    std::optional<QByteArray> keyFor(const QString& folder) const;
    // The folder's database under that key; none without it.
    std::shared_ptr<platform::cloud::CloudDatabase> database(const QString& folder) const;
    // Keeps an opened (or new) folder key in the keychain, in place of the one before.
    bool remember(const QByteArray& key) const;

    const platform::cloud::PassphrasePolicy& policy() const { return policy_; }

private:
    std::optional<QByteArray> held() const;

    std::shared_ptr<const SecureStore> keychain_;
    platform::cloud::PassphrasePolicy policy_;
};

}  // namespace orvelle::storage

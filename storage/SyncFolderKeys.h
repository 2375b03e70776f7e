#pragma once

#include "platform/CloudDatabase.h"
#include "platform/FolderKeyFile.h"
#include "platform/WorkerQueue.h"
#include "storage/SecureStore.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvelle::storage {

// The sync folders' keys on this computer. A folder carries its key sealed under the user's passphrase
// (platform's FolderKeyFile); the keychain keeps each opened folder's key under that folder's item, so
// the passphrase is asked once per computer and folder, and going back to an earlier folder asks
// nothing. Main thread (the keychain); the folder is read aside, and the slow derivations are the
// caller's to run aside.
class SyncFolderKeys {
public:
    // The keychain item of `folder`'s key (by its canonical path while it is there). Looks at the
    // folder: work it out aside.
    static QString keychainName(const QString& folder);
    // The one item earlier builds kept for every folder: the key of the folder chosen then. It is read
    // (a folder it opens takes it into its own item), never written.
    static QString sharedKeychainName() { return QStringLiteral("historySync.containerKey"); }

    SyncFolderKeys(std::shared_ptr<const SecureStore> keychain, platform::cloud::PassphrasePolicy policy);

    // What using a folder on this computer takes.
    struct Need {
        enum class Case {
            nothing,        // the keychain holds this folder's key
            newPassphrase,  // the folder holds no key yet: one is made (or this keychain's is reused) and sealed
            passphrase,     // the folder's key file is sealed under a passphrase set elsewhere (or earlier)
            keyNotArrived,  // no key file, but entries this computer cannot open: its key file is still on its way
            unusable,       // the folder's key file is damaged, refused or unreadable
        };
        Case kind = Case::nothing;
        std::optional<platform::cloud::FolderKeyFile> file;  // passphrase: the folder's key file
        QByteArray key;                                      // newPassphrase: the key to seal
        std::optional<platform::cloud::FolderKeyError> problem;  // unusable: why
    };
    // The keys this computer keeps that may open the folder whose item is `item` (its `keychainName`):
    // its own item's, then the one earlier builds kept. Reads the keychain only.
    std::vector<QByteArray> kept(const QString& item) const;
    // What using `folder` takes, given the keys kept for it. Reads the folder only (its key file, its
    // journal): run it aside, since the folder may be slow or hang.
    static Need inspect(const QString& folder, const std::vector<QByteArray>& kept,
                        const platform::cloud::PassphrasePolicy& policy);

    // Why a folder has no key on this computer.
    enum class Closed {
        notOpened,      // its passphrase was not given here (or set again elsewhere), or the keychain is locked
        keyNotArrived,  // no key file, but entries this computer cannot open
    };
    // The folder's database under the key its journal is sealed with, as this computer holds it: the
    // folder's own item when the folder's key file holds it, or when the folder has no key file (a
    // folder made before folders carried their key, on the computer that made it). The keychain is read
    // here, the folder (its key file, and for a folder without one its journal) aside; `done` follows on
    // this thread, unless these keys are gone by then.
    using Opened = std::expected<std::shared_ptr<platform::cloud::CloudDatabase>, Closed>;
    void open(const QString& folder, std::function<void(Opened)> done);
    // Keeps an opened (or new) key as the folder's whose item is `item`.
    bool remember(const QString& item, const QByteArray& key) const;

    const platform::cloud::PassphrasePolicy& policy() const { return policy_; }

private:
    // The key under `name`; none when absent or not a key, a failure when the keychain cannot be read.
    std::expected<std::optional<QByteArray>, OSStatus> held(const QString& name) const;

    // The keys kept that may open a folder, as read from the keychain.
    struct Held {
        std::optional<QByteArray> own;     // the folder's own item
        std::optional<QByteArray> shared;  // the one earlier builds kept
    };
    struct Found {
        std::expected<QByteArray, Closed> key;
        bool takesShared = false;  // the shared item's key opens the folder: it becomes the folder's own
    };
    // Which held key the folder's journal is sealed under. Reads the folder only.
    static Found find(const QString& folder, const Held& held, const platform::cloud::PassphrasePolicy& policy);

    std::shared_ptr<const SecureStore> keychain_;
    platform::cloud::PassphrasePolicy policy_;
    platform::WorkerQueue folderWork_;  // last: it goes first, and no answer comes back after it
};

}  // namespace orvelle::storage

#pragma once

#include "storage/SyncFolderKeys.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QThread;

namespace orvelle::settingsmodels {

// The question for the sync folder's passphrase: a new one (typed twice) when the folder holds no key
// yet, the one it was sealed with otherwise. The derivation runs on a thread of its own and its result
// comes back here; a wrong passphrase says so and changes nothing, and so does cancelling. The
// passphrase is held only while it is being used, never stored, logged or shown. Main thread.
class SyncPassphrasePrompt : public QObject {
    Q_OBJECT
public:
    enum class Mode { create, open };

    SyncPassphrasePrompt(QString folder, storage::SyncFolderKeys::Need need, storage::SyncFolderKeys& keys,
                         QObject* parent = nullptr);
    // Waits for a derivation under way (a fraction of a second): it never outlives the prompt.
    ~SyncPassphrasePrompt() override;

    Mode mode() const { return mode_; }
    const QString& folder() const { return folder_; }
    bool isWorking() const { return worker_ != nullptr; }
    // Why the last try did not open the folder; none before a try.
    const std::optional<QString>& problem() const { return problem_; }

    QString title() const;
    QString message() const;
    static QString passphraseLabel() { return QStringLiteral("Passphrase"); }
    static QString repeatLabel() { return QStringLiteral("Repeat passphrase"); }
    QString confirmTitle() const;
    static QString workingTitle() { return QStringLiteral("Checking\u2026"); }
    static constexpr int leastLength = 8;

    // Tries the passphrase (create: with the repetition); done when the folder's key is in the keychain.
    void submit(const QString& passphrase, const QString& repeated = QString());
    void cancel();

    static QString mismatchText() { return QStringLiteral("The two passphrases are not the same."); }
    static QString tooShortText();
    static QString wrongPassphraseText() { return QStringLiteral("That passphrase does not open this sync folder."); }
    static QString keyringFailedText() {
        return QStringLiteral("The passphrase opens the folder, but your keyring could not store its key. "
                              "Unlock your keyring and enter the same passphrase again.");
    }
    static QString setElsewhereText() {
        return QStringLiteral("Another computer has just set a passphrase for this folder. Enter that passphrase.");
    }

signals:
    void changed();
    // Once: true when the folder's key is in the keychain (the folder may be used), false when cancelled.
    void finished(bool opened);

private:
    struct Result;
    void derived(const Result& result);
    void fail(const QString& text);
    void end(bool opened);

    QString folder_;
    storage::SyncFolderKeys::Need need_;
    storage::SyncFolderKeys& keys_;
    Mode mode_;
    std::optional<QString> problem_;
    std::unique_ptr<QThread> worker_;
    bool ended_ = false;
};

}  // namespace orvelle::settingsmodels

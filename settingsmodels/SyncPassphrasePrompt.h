#pragma once

#include "platform/WorkerQueue.h"
#include "storage/SyncFolderKeys.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orvelle::settingsmodels {

// The question for the sync folder's passphrase: a new one (typed twice) when the folder holds no key
// yet, the one it was sealed with otherwise. The derivation, and everything done in the folder (the new
// key file written there, another computer's read when it won), run aside, since the folder may sit on a
// mount that hangs; the keychain and every answer stay here. A wrong passphrase says so and changes
// nothing, and so does cancelling. The passphrase is held only while it is being used, never stored,
// logged or shown. Main thread.
class SyncPassphrasePrompt : public QObject {
    Q_OBJECT
public:
    enum class Mode { create, open };

    SyncPassphrasePrompt(QString folder, storage::SyncFolderKeys::Need need, storage::SyncFolderKeys& keys,
                         QObject* parent = nullptr);
    // Goes at once: the work under way is dropped, and a key file not yet written is not written.
    ~SyncPassphrasePrompt() override;

    Mode mode() const { return mode_; }
    const QString& folder() const { return folder_; }
    bool isWorking() const { return working_; }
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
    void derived(Result result);
    // Another computer's key file was there first: what the folder takes now.
    void reinspected(storage::SyncFolderKeys::Need need);
    void fail(const QString& text);
    void end(bool opened);

    QString folder_;
    storage::SyncFolderKeys::Need need_;
    storage::SyncFolderKeys& keys_;
    Mode mode_;
    std::optional<QString> problem_;
    bool working_ = false;
    bool ended_ = false;
    // Last: it goes first, and no answer comes back after it. Dropped when the question ends.
    std::optional<platform::WorkerQueue> work_{std::in_place};
};

}  // namespace orvelle::settingsmodels

#pragma once

#include "platform/WorkerQueue.h"
#include "settingsmodels/SyncPassphrasePrompt.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::storage { class HistorySyncCoordinator; }
namespace orvelle::settingsmodels {

// The profile's history row: the switch and the sync folder. The user's devices share history through a
// folder (one that a file-sync tool keeps, say); without one, turning synchronisation on asks for it
// first, and the row's folder line asks for another at any time. A folder is used only once this
// computer holds its key: the passphrase is asked for (a new one for a folder without a key) before
// anything changes. A folder holding other computers' history but no key file yet is taken without a
// key, and its passphrase is asked for once its key file arrives. Main thread.
class HistorySyncSetup : public QObject {
    Q_OBJECT
public:
    // Asks the user for a folder, opening at `current` (empty: none chosen yet), and hands the answer to
    // `done` once: the folder, or none when the user cancelled. The function it gives back closes the
    // chooser without an answer.
    using Answer = std::function<void(std::optional<QString> folder)>;
    using ChooseFolder = std::function<std::function<void()>(const QString& current, Answer done)>;
    // Shows the passphrase question; the function it gives back closes it. The prompt outlives neither.
    using AskPassphrase = std::function<std::function<void()>(SyncPassphrasePrompt& prompt)>;
    struct Prompts {
        ChooseFolder chooseFolder;
        AskPassphrase askPassphrase;
    };

    HistorySyncSetup(storage::HistorySyncCoordinator& sync, storage::SyncFolderKeys& keys, Prompts prompts,
                     QObject* parent = nullptr);
    ~HistorySyncSetup() override;

    // The switch: on while synchronisation is on and has a folder to go to.
    bool isOn() const;
    std::optional<QString> folder() const;
    QString statusText() const;
    bool isChoosing() const { return static_cast<bool>(cancelChooser_); }
    // A chosen folder is being looked at (its key file, its journal), aside from this thread.
    bool isInspecting() const { return inspecting_; }
    // The passphrase question while it is open.
    SyncPassphrasePrompt* passphrasePrompt() const { return prompt_; }
    // Why the last folder chosen was not taken; none after a good one.
    const std::optional<QString>& problem() const { return problem_; }

    // The switch was flipped: on without a folder asks for one first, and stays off if none is given.
    void setOn(bool on);
    // The folder line was pressed: a folder chosen there is synchronised with at once.
    void chooseFolder();

    // The folder line's texts.
    static QString folderTitle() { return QStringLiteral("Sync folder"); }
    QString folderCaption() const;
    QString folderActionTitle() const;
    QString folderAccessibleName() const;
    static QString notWritableText(const QString& folder);
    static QString noPassphraseText() {
        return QStringLiteral("Syncing for this computer only: the sync folder has no passphrase yet, so your other "
                              "computers cannot read it. Choose the folder again to set one.");
    }
    static QString unusableKeyText(const QString& folder, const platform::cloud::FolderKeyError& error);

signals:
    // Anything the row shows changed.
    void changed();

private:
    void ask();
    void answered(const std::optional<QString>& folder);
    // Uses `folder` once this computer holds its key, asking for the passphrase when it does not.
    void use(const QString& folder);
    // Looks at `folder` aside, then uses it: one just `chosen` must be a folder this user can write to,
    // the one in use may be away.
    void look(const QString& folder, bool chosen);
    void inspected(const QString& folder, storage::SyncFolderKeys::Need need);
    void commit(const QString& folder, bool newKey);
    // The chosen folder waited for its key file: now that it is there, its passphrase is asked for.
    void keyMayHaveArrived();
    void endPrompt();

    storage::HistorySyncCoordinator& sync_;
    storage::SyncFolderKeys& keys_;
    ChooseFolder choose_;
    AskPassphrase askPassphrase_;
    QPointer<SyncPassphrasePrompt> prompt_;
    std::function<void()> closePrompt_;
    std::function<void()> cancelChooser_;  // while the chooser is open
    std::shared_ptr<bool> pending_;        // its answer is still awaited
    std::optional<QString> problem_;
    std::optional<QString> awaitingKeyOf_;  // the chosen folder, while it waits for its key file
    bool inspecting_ = false;
    platform::WorkerQueue folderWork_;  // last: it goes first, and no answer comes back after it
};

}  // namespace orvelle::settingsmodels

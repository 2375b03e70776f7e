#include "settingsmodels/HistorySyncSetup.h"

#include "storage/HistorySyncCoordinator.h"
#include "storage/StorageLog.h"

#include <QDir>
#include <QFileInfo>

namespace orvelle::settingsmodels {

HistorySyncSetup::HistorySyncSetup(storage::HistorySyncCoordinator& sync, storage::SyncFolderKeys& keys, Prompts prompts,
                                   QObject* parent)
    : QObject(parent), sync_(sync), keys_(keys), choose_(std::move(prompts.chooseFolder)),
      askPassphrase_(std::move(prompts.askPassphrase)) {
    if (sync_.awaitsFolderKey()) awaitingKeyOf_ = sync_.folder();
    connect(&sync_, &storage::HistorySyncCoordinator::statusChanged, this, &HistorySyncSetup::keyMayHaveArrived);
    connect(&sync_, &storage::HistorySyncCoordinator::statusChanged, this, &HistorySyncSetup::changed);
    connect(&sync_, &storage::HistorySyncCoordinator::isEnabledChanged, this, &HistorySyncSetup::changed);
    connect(&sync_, &storage::HistorySyncCoordinator::folderChanged, this, &HistorySyncSetup::changed);
}

HistorySyncSetup::~HistorySyncSetup() {
    // The chooser closes, and an answer it still gives reaches no setup that is gone.
    if (pending_) *pending_ = false;
    if (auto cancel = std::exchange(cancelChooser_, nullptr)) cancel();
    endPrompt();
}

bool HistorySyncSetup::isOn() const { return sync_.isEnabled() && folder().has_value(); }

std::optional<QString> HistorySyncSetup::folder() const { return sync_.folder(); }

QString HistorySyncSetup::statusText() const {
    // A folder written before folders carried their key syncs here, but no other computer can read it:
    // saying "up to date on your devices" would claim what does not happen.
    // A folder out of reach has no key file to see.
    if (sync_.isEnabled() && sync_.status() && sync_.status() != storage::HistorySyncStatus::noAccount && folder() &&
        !sync_.folderHasKeyFile())
        return noPassphraseText();
    return sync_.statusText();
}

void HistorySyncSetup::setOn(bool on) {
    if (!on) {
        sync_.setEnabled(false);
        emit changed();  // the switch shows what holds, even when nothing changed
        return;
    }
    if (auto chosen = folder()) {
        use(*chosen);
        return;
    }
    ask();
}

void HistorySyncSetup::chooseFolder() { ask(); }

void HistorySyncSetup::ask() {
    if (isChoosing() || prompt_ || inspecting_) return;
    // The chooser may answer at once, before it has handed back its cancel, and answers once.
    auto pending = std::make_shared<bool>(true);
    pending_ = pending;
    // The chooser looks at where it opens on this thread: not in a folder out of reach (away, or on a
    // mount that does not answer).
    const bool reachable = !sync_.isOpening() && sync_.status() != storage::HistorySyncStatus::noAccount;
    auto cancel = choose_(reachable ? folder().value_or(QString()) : QString(), [this, pending](std::optional<QString> chosen) {
        if (!std::exchange(*pending, false)) return;
        cancelChooser_ = nullptr;
        pending_.reset();
        answered(chosen);
    });
    if (*pending) cancelChooser_ = cancel ? std::move(cancel) : [] {};
    emit changed();
}

void HistorySyncSetup::answered(const std::optional<QString>& chosen) {
    if (!chosen || chosen->isEmpty()) {
        // Cancelled: everything stays as it was; the switch flipped on goes back.
        emit changed();
        return;
    }
    look(*chosen, true);
}

void HistorySyncSetup::use(const QString& folder) { look(folder, false); }

void HistorySyncSetup::look(const QString& folder, bool chosen) {
    if (prompt_ || inspecting_) return;
    // Everything in the folder is read aside: a folder on a mount that hangs, or a long journal sealed
    // under another key, never holds the window. First whether it is there at all; then, with the keys
    // this computer keeps for it (read here, between the two: the keychain is this thread's), its key
    // file and journal.
    inspecting_ = true;
    struct Place {
        bool isDir = false;
        bool isWritable = false;
        QString path;
        QString item;  // its keychain item
    };
    folderWork_.run([folder, chosen] {
        const QFileInfo info(folder);
        const QString path = chosen ? info.absoluteFilePath() : folder;
        return Place{.isDir = info.isDir(), .isWritable = info.isWritable(), .path = path,
                     .item = storage::SyncFolderKeys::keychainName(path)};
    }, [this, folder, chosen](Place place) {
        if (chosen && (!place.isDir || !place.isWritable)) {
            inspecting_ = false;
            ORV_LOG_WARN(historySync) << "sync folder not taken: it cannot be written to";
            problem_ = notWritableText(folder);
            emit changed();
            return;
        }
        // The folder in use is away: synchronisation waits for it (a folder chosen now was there).
        if (!place.isDir) {
            inspecting_ = false;
            return commit(folder, false);
        }
        const QString path = place.path;
        folderWork_.run([path, kept = keys_.kept(place.item), policy = keys_.policy()] {
            return storage::SyncFolderKeys::inspect(path, kept, policy);
        }, [this, path](storage::SyncFolderKeys::Need need) {
            inspecting_ = false;
            inspected(path, std::move(need));
        });
    });
    emit changed();
}

void HistorySyncSetup::inspected(const QString& folder, storage::SyncFolderKeys::Need need) {
    using Case = storage::SyncFolderKeys::Need::Case;
    if (need.kind == Case::nothing) return commit(folder, false);
    if (need.kind == Case::keyNotArrived) {
        // Other computers' history with no key file yet: a key made here would fork the folder. It is
        // taken, and the passphrase is asked for once its key file arrives.
        ORV_LOG_WARN(historySync) << "sync folder taken without its key: its key file has not arrived";
        commit(folder, false);
        awaitingKeyOf_ = folder;
        return;
    }
    if (need.kind == Case::unusable) {
        problem_ = unusableKeyText(folder, *need.problem);
        emit changed();
        return;
    }
    prompt_ = new SyncPassphrasePrompt(folder, std::move(need), keys_, this);
    connect(prompt_, &SyncPassphrasePrompt::finished, this, [this, folder](bool opened) {
        endPrompt();
        if (opened) commit(folder, true);
        else emit changed();  // cancelled: everything stays as it was; a switch flipped on goes back
    });
    if (askPassphrase_) closePrompt_ = askPassphrase_(*prompt_);
    emit changed();
}

void HistorySyncSetup::keyMayHaveArrived() {
    // The folder is opened aside: what it says comes once that is over.
    if (sync_.isOpening()) return;
    if (sync_.awaitsFolderKey()) {
        awaitingKeyOf_ = sync_.folder();
        return;
    }
    if (!awaitingKeyOf_) return;
    const QString awaited = *std::exchange(awaitingKeyOf_, std::nullopt);
    if (folder() == awaited && sync_.isEnabled() && !sync_.currentSync() && !sync_.isFolderAway()) use(awaited);
}

void HistorySyncSetup::endPrompt() {
    if (auto close = std::exchange(closePrompt_, nullptr)) close();
    // It may be telling of its end right now: it goes once that is over.
    if (SyncPassphrasePrompt* prompt = prompt_) {
        prompt_ = nullptr;
        prompt->deleteLater();
    }
}

void HistorySyncSetup::commit(const QString& folder, bool newKey) {
    problem_.reset();
    if (sync_.folder() != folder) sync_.setFolder(folder);
    else if (newKey) sync_.reopenFolder();
    sync_.setEnabled(true);
    emit changed();
}

QString HistorySyncSetup::folderCaption() const {
    if (problem_) return *problem_;
    const auto chosen = folder();
    if (!chosen)
        return QStringLiteral("None chosen. Choose a folder your other computers also see, such as one a file-sync tool "
                              "keeps. What it holds is sealed with a passphrase you set.");
    return QDir::toNativeSeparators(*chosen);
}

QString HistorySyncSetup::folderActionTitle() const {
    return folder() ? QStringLiteral("Change\u2026") : QStringLiteral("Choose\u2026");
}

QString HistorySyncSetup::folderAccessibleName() const {
    const auto chosen = folder();
    return folderTitle() + QStringLiteral(": ") + (chosen ? *chosen : QStringLiteral("none chosen")) + QStringLiteral(". ") +
           (chosen ? QStringLiteral("Change") : QStringLiteral("Choose"));
}

QString HistorySyncSetup::unusableKeyText(const QString& folder, const platform::cloud::FolderKeyError& error) {
    using Kind = platform::cloud::FolderKeyError::Kind;
    const QString name = QStringLiteral("\u201C") + QDir::toNativeSeparators(folder) + QStringLiteral("\u201D");
    switch (error.kind) {
    case Kind::unsafeCost:
        return name + QStringLiteral(" holds a key file with settings this program does not accept. Choose another folder.");
    case Kind::file: return name + QStringLiteral(": its key file could not be read. Choose another folder.");
    case Kind::notAFile:
        return name + QStringLiteral(" holds something that is not a file (a pipe or a device) in place of its key file. "
                                     "Choose another folder.");
    default: return name + QStringLiteral(" holds a damaged key file. Choose another folder.");
    }
}

QString HistorySyncSetup::notWritableText(const QString& folder) {
    return QStringLiteral("\u201C") + QDir::toNativeSeparators(folder) +
           QStringLiteral("\u201D cannot be written to. Choose a folder you can change.");
}

}  // namespace orvelle::settingsmodels

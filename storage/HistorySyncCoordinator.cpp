#include "storage/HistorySyncCoordinator.h"

#include "core/Text.h"
#include "platform/Files.h"
#include "storage/StorageLog.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QLocale>

namespace orvelle::storage {

using platform::cloud::AccountStatus;

namespace {

// Deleting the account wants its answer at once; the folder is worked on aside, and the window keeps
// answering on a nested event loop meanwhile. Quitting ends the wait with no answer.
template <typename T, typename Start>
std::optional<T> awaitAnswer(Start start) {
    QEventLoop loop;
    std::optional<T> answer;
    auto waiting = std::make_shared<bool>(true);
    start([&answer, &loop, waiting](T value) {
        if (!*waiting) return;
        answer = std::move(value);
        loop.quit();
    });
    if (!answer) loop.exec();
    *waiting = false;
    return answer;
}

}  // namespace

HistorySyncCoordinator::HistorySyncCoordinator(QString containerIdentifier, Directory directory, StoreFor storeFor,
                                               std::function<void()> onRemoteChange, UserDefaults& defaults,
                                               ContainerFor containerFor, Clock& clock, QObject* parent)
    : QObject(parent), containerIdentifier_(std::move(containerIdentifier)), directory_(std::move(directory)),
      storeFor_(std::move(storeFor)), onRemoteChange_(std::move(onRemoteChange)), defaults_(defaults),
      containerFor_(std::move(containerFor)), clock_(clock) {
    // Only a stored Boolean turns synchronisation off; anything else leaves the default, on.
    if (auto v = defaults_.object(enabledKey())) {
        if (v->typeId() == QMetaType::Bool) isEnabled_ = v->toBool();
        else if (v->typeId() == QMetaType::QString && (v->toString() == u"true" || v->toString() == u"false"))
            isEnabled_ = v->toString() == u"true";  // a Boolean as a text settings file keeps it
    }
}

HistorySyncCoordinator::~HistorySyncCoordinator() = default;

QString HistorySyncCoordinator::statusText() const {
    if (!isEnabled_) return QStringLiteral("Off. Your history stays on this device only.");
    if (!status_ && notSetUp_) return !folder() ? notSetUpText() : keyNotArrived_ ? keyNotArrivedText() : notOpenedText();
    switch (status_.value_or(HistorySyncStatus::starting)) {
    case HistorySyncStatus::starting: return QStringLiteral("Syncing with your sync folder\u2026");
    case HistorySyncStatus::upToDate: return QStringLiteral("Up to date on your devices that share the sync folder.");
    case HistorySyncStatus::noAccount: return QStringLiteral("Paused: the sync folder cannot be reached from this device.");
    case HistorySyncStatus::storageFull:
        return QStringLiteral("Paused: the disk of your sync folder is full. New history stays on this device until there is space.");
    case HistorySyncStatus::partlyUnreadable: return unreadableText(unreadable_);
    case HistorySyncStatus::folderUnreadable:
        return QStringLiteral("Paused: the sync folder cannot be read (its journal is not a file or is too large, or its "
                              "lock cannot be taken). New history stays on this device until it can be read.");
    }
    return {};
}

QString HistorySyncCoordinator::unreadableText(int entries) {
    const QString count = entries == 1 ? QStringLiteral("1 entry in the sync folder")
                                       : QLocale().toString(entries) + QStringLiteral(" entries in the sync folder");
    return count + QStringLiteral(" could not be read: written with another passphrase, or damaged. Everything else is up to date.");
}

void HistorySyncCoordinator::setStatus(std::optional<HistorySyncStatus> status, int unreadable) {
    if (status == status_ && unreadable == unreadable_) return;
    status_ = status;
    unreadable_ = unreadable;
    emit statusChanged();
}

void HistorySyncCoordinator::setUser(const QString& userID) {
    if (userID_ && *userID_ == userID) {
        if (isEnabled_) startIfNeeded();
        return;
    }
    stopSync(false);
    userID_ = userID;
    if (isEnabled_) startIfNeeded();
}

void HistorySyncCoordinator::stop() {
    stopSync(false);
    userID_.reset();
    watchFolder();
}

void HistorySyncCoordinator::syncNow(std::function<void()> done) {
    if (sync_ && !away_) sync_->syncNow(std::move(done));
    else if (done) done();
}

void HistorySyncCoordinator::setEnabled(bool on) {
    if (on == isEnabled_) return;
    isEnabled_ = on;
    emit isEnabledChanged();
    defaults_.setBoolean(enabledKey(), on);
    if (on) startIfNeeded();
    else stopSync(true);
    watchFolder();
}

std::optional<QString> HistorySyncCoordinator::folder() const {
    auto folder = defaults_.string(folderKey());
    if (!folder || folder->isEmpty()) return std::nullopt;
    return folder;
}

void HistorySyncCoordinator::setFolder(const QString& folder) {
    if (folder.isEmpty() || this->folder() == folder) return;
    defaults_.setString(folderKey(), folder);
    emit folderChanged();
    reopenFolder();
}

void HistorySyncCoordinator::reopenFolder() {
    stopSync(true);
    // Other users' states, and a stopped one's, hold positions in the journal as it was read before.
    if (auto directory = directory_()) FileHistorySyncState::discardAll(*directory);
    if (isEnabled_) startIfNeeded();
}

void HistorySyncCoordinator::startIfNeeded() {
    if (sync_ || !userID_ || opening_) return;
    const quint64 opening = opening_ = ++lastOpening_;
    const auto chosen = folder();
    if (!chosen) return looked(opening, std::nullopt);
    watchFolder();  // a look that goes unanswered is told
    folderWork_.run([folder = *chosen] { return lookAt(folder); }, [this, opening](Look look) { looked(opening, look); });
}

HistorySyncCoordinator::Look HistorySyncCoordinator::lookAt(const QString& folder) {
    return {.there = QFileInfo(folder).isDir(),
            .hasKeyFile = platform::fileExists(platform::cloud::FolderKeyFile::pathIn(folder))};
}

void HistorySyncCoordinator::looked(quint64 opening, const std::optional<Look>& look) {
    if (opening != opening_) return;  // stopped, or started again, meanwhile
    away_ = look && !look->there;
    hasKeyFile_ = look && look->hasKeyFile;
    makeSync(*userID_, [this, opening](Made made) { started(opening, std::move(made)); });
}

void HistorySyncCoordinator::started(quint64 opening, Made made) {
    if (opening != opening_) return;
    opening_ = 0;
    unansweredChecks_ = 0;
    sync_ = std::move(made.sync);
    syncGeneration_ = made.generation;
    if (notSetUp_ != made.notSetUp || keyNotArrived_ != made.keyNotArrived) {
        notSetUp_ = made.notSetUp;
        keyNotArrived_ = made.keyNotArrived;
        emit statusChanged();
    }
    watchFolder();
    if (away_) {
        // Nothing reaches the folder, so nothing is made where it was; local changes wait in the state.
        ORV_LOG_WARN(historySync) << "history sync paused: the sync folder cannot be reached";
        setStatus(HistorySyncStatus::noAccount);
        if (sync_) sync_->startPaused();
        return;
    }
    if (!sync_) return setStatus(std::nullopt);  // not "out of reach": the folder answered
    setStatus(HistorySyncStatus::starting);
    sync_->start();
}

void HistorySyncCoordinator::stopSync(bool discardingState) {
    away_ = false;
    opening_ = 0;  // an opening under way comes to nothing
    unansweredChecks_ = 0;
    std::unique_ptr<HistorySync> taken = std::move(sync_);
    setStatus(std::nullopt);
    if (taken) taken->stop(discardingState);
}

void HistorySyncCoordinator::watchFolder() {
    if (!isEnabled_ || !userID_ || !folder()) {
        recheck_.cancel();
        return;
    }
    if (!recheck_.active()) recheck_ = clock_.every(recheckInterval, this, [this] { recheckFolder(); });
}

void HistorySyncCoordinator::recheckFolder() {
    const auto chosen = folder();
    if (!isEnabled_ || !userID_ || !chosen) return;
    if (opening_ || rechecking_) {
        // A look still under way is not piled on; one that goes unanswered for a whole interval is a
        // folder that hangs (a mount whose server went away), and is said to be out of reach.
        if (++unansweredChecks_ == 2) {
            ORV_LOG_WARN(historySync) << "history sync paused: the sync folder does not answer";
            setStatus(HistorySyncStatus::noAccount);
        }
        return;
    }
    unansweredChecks_ = 0;
    rechecking_ = true;
    folderWork_.run([folder = *chosen] { return lookAt(folder); }, [this, folder = *chosen](Look look) {
        rechecking_ = false;
        rechecked(folder, look);
    });
}

void HistorySyncCoordinator::rechecked(const QString& folder, const Look& look) {
    if (!isEnabled_ || !userID_ || opening_ || this->folder() != folder) return;
    if (std::exchange(unansweredChecks_, 0) >= 2 && look.there && !away_)
        setStatus(sync_ ? std::optional(sync_->status()) : std::nullopt, sync_ ? sync_->unreadableEntries() : 0);
    if (hasKeyFile_ != look.hasKeyFile) {
        hasKeyFile_ = look.hasKeyFile;
        emit statusChanged();
    }
    if (look.there == away_) {
        // Gone, or back: a synchronisation that waits (or one that now would) starts over from its state.
        if (look.there) ORV_LOG(historySync) << "the sync folder is back";
        stopSync(false);
        startIfNeeded();
    } else if (look.there && !sync_ && keyNotArrived_ && look.hasKeyFile) {
        startIfNeeded();
    }
}

void HistorySyncCoordinator::makeSync(const QString& userID, std::function<void(Made)> done) {
    std::shared_ptr<HistoryStore> store = storeFor_ ? storeFor_(userID) : nullptr;
    auto directory = store ? directory_() : std::expected<QString, QString>(std::unexpected(QString()));
    if (!store || !directory || !containerFor_)
        return done(made(userID, std::move(store), directory.value_or(QString()), Container(nullptr)));
    containerFor_(containerIdentifier_, [self = QPointer(this), userID, store, directory = *directory,
                                         done = std::move(done)](Container container) mutable {
        if (self) done(self->made(userID, std::move(store), directory, std::move(container)));
    });
}

HistorySyncCoordinator::Made HistorySyncCoordinator::made(const QString& userID, std::shared_ptr<HistoryStore> store,
                                                          const QString& directory, Container container) {
    if (!store || directory.isEmpty()) {
        ORV_LOG_ERROR(historySync) << "history sync not started: no history store";
        return {};
    }
    if (!container || !*container) {
        const bool keyNotArrived = !container && container.error() == SyncFolderKeys::Closed::keyNotArrived;
        if (!this->folder()) ORV_LOG(historySync) << "history sync not started: no sync folder is set up";
        else if (keyNotArrived) ORV_LOG_WARN(historySync) << "history sync not started: the sync folder's key file has not arrived";
        else if (!away_) ORV_LOG_ERROR(historySync) << "history sync not started: the sync folder could not be opened";
        return {.sync = nullptr, .generation = 0, .notSetUp = true, .keyNotArrived = keyNotArrived};
    }
    auto state = std::make_shared<FileHistorySyncState>(directory, userID);
    // Each synchronisation has a generation of its own; reports from any other one (a stopped or
    // replaced one, whatever address it had) are dropped. `this` owns every synchronisation it makes,
    // so it outlives their reports, and a report still queued when it goes is dropped with it.
    const quint64 generation = ++lastGeneration_;
    auto sync = std::make_unique<HistorySync>(
        userID, std::move(store), std::move(*container), std::move(state), onRemoteChange_,
        [this, generation](HistorySyncStatus status) {
            QMetaObject::invokeMethod(
                this, [this, generation, status] {
                    if (sync_ && syncGeneration_ == generation && !away_) setStatus(status, sync_->unreadableEntries());
                },
                Qt::QueuedConnection);
        },
        clock_);
    return {std::move(sync), generation};
}

bool HistorySyncCoordinator::deleteCloudHistory(const QString& userID) {
    std::unique_ptr<HistorySync> chosen;
    if (sync_ && userID_ && *userID_ == userID) {
        chosen = std::move(sync_);
    } else {
        auto answer = awaitAnswer<Made>([&](auto answer) { makeSync(userID, answer); });
        if (!answer) {
            ORV_LOG_ERROR(historySync) << "history not deleted from the sync folder — the program quit before the folder answered";
            return false;
        }
        Made made = std::move(*answer);
        if (made.notSetUp) {
            // No sync folder is chosen: this device syncs nowhere, so it holds no synced copy to remove.
            if (!folder()) return true;
            ORV_LOG_ERROR(historySync) << "history not deleted from the sync folder — the folder could not be opened";
            return false;
        }
        chosen = std::move(made.sync);
    }
    // Without a synchronisation nothing was deleted: that is not a success.
    if (!chosen) return false;
    if (sync_) sync_.reset();
    setStatus(std::nullopt);

    // The synchronisation's own container: asking for it again may give none now (a locked keyring).
    using Account = std::expected<AccountStatus, platform::cloud::CloudError>;
    const auto read = awaitAnswer<Account>([&](auto answer) { chosen->readAccountStatus(answer); });
    if (!read) {
        ORV_LOG_ERROR(historySync) << "history not deleted from the sync folder — the program quit before the folder answered";
        return false;
    }
    const Account& account = *read;
    if (!account) {
        ORV_LOG_ERROR(historySync) << "history not deleted from the sync folder — " << account.error().description;
        return false;
    }
    switch (*account) {
    case AccountStatus::available: break;
    case AccountStatus::noAccount:
    case AccountStatus::restricted: return true;  // this device can reach no cloud history
    default:
        // Undetermined or temporarily unavailable: the history may still be there.
        ORV_LOG_ERROR(historySync) << "history not deleted from the sync folder — its account status could not be determined";
        return false;
    }
    const auto deleted = awaitAnswer<std::expected<void, HistorySyncFailure>>([&](auto answer) { chosen->deleteCloudHistory(answer); });
    if (!deleted) {
        ORV_LOG_ERROR(historySync) << "history not deleted from the sync folder — the program quit before the folder answered";
        return false;
    }
    if (!*deleted) {
        ORV_LOG_ERROR(historySync) << "history not deleted from the sync folder — " << deleted->error().description();
        return false;
    }
    return true;
}

}  // namespace orvelle::storage

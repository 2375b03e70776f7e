/*
 * Notices when the application's file or folder is removed or put in the Trash, asks why in a
 * small panel, reports the answer and quits. A change in the watched folders leads to
 * treeChanged(), which compares where the tree lies now with tree_ and then ignores it, watches
 * anew or shows the card. uninstall() reaches the same card from inside the program and leaves the
 * move to the Trash to finish(). Both ways share hasAsked_, which keeps the card to one showing.
 */
#include "settings/UninstallWatcher.h"

#include "core/Log.h"
#include "core/Text.h"
#include "settings/DeleteAccountSheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvelle::settings {

ORV_DECLARE_LOG(uninstall);
ORV_DEFINE_LOG(uninstall, "OrvelleMac.uninstall")

namespace {

// Usually ~/.local/share/Trash; XDG_DATA_HOME moves it.
QString defaultHomeTrash() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

}  // namespace

// The path is made absolute because it is later compared with the one read back from the
// descriptor, which is absolute too.
UninstallWatcher::UninstallWatcher(QString applicationTree, Services services, Clock& clock,
                                         ui::MotionSettings& motion, QObject* parent)
    : QObject(parent),
      tree_(QDir(applicationTree).absolutePath()),
      services_(std::move(services)),
      clock_(clock),
      motion_(motion) {
    if (services_.homeTrash.isEmpty()) services_.homeTrash = defaultHomeTrash();
}

UninstallWatcher::~UninstallWatcher() {
    stopWatching();
    // The panel has no parent to delete it, and it has to go before the members do, because its
    // sheet works on survey_.
    if (panel_) delete panel_;
}

// A second call while watching changes nothing. If the tree could not be opened, fd_ stays -1 and
// a later call tries again.
void UninstallWatcher::start() {
    if (fd_ >= 0) return;
    watch();
}

void UninstallWatcher::watch() {
    stopWatching();
    // A descriptor on the tree follows it wherever it is moved, so its new path can be read back.
    fd_ = ::open(QFile::encodeName(tree_).constData(), O_PATH | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat st {};
    // Remembered so that treeChanged() can tell a replacement of the same kind from something else
    // at the old path.
    isFolder_ = ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode);
    watcher_ = new QFileSystemWatcher(this);
    // A rename or removal shows in the parent folder; a folder's removal also in the folder itself.
    QStringList paths{QFileInfo(tree_).absolutePath()};
    if (isFolder_) paths.prepend(tree_);
    watcher_->addPaths(paths);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &UninstallWatcher::treeChanged);
}

bool UninstallWatcher::isWatching() const { return fd_ >= 0; }

void UninstallWatcher::stopWatching() {
    if (watcher_) {
        // Stopping may happen inside the watcher's own signal: it goes once that has returned.
        watcher_->disconnect(this);
        watcher_->deleteLater();
        watcher_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<QString> UninstallWatcher::currentPath() const {
    if (fd_ < 0) return std::nullopt;
    const QString link = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd_));
    // Linux adds " (deleted)" to the link of a file that has been removed, so such a path counts
    // as no path.
    if (link.isEmpty() || link.endsWith(QStringLiteral(" (deleted)"))) return std::nullopt;
    return link;
}

bool UninstallWatcher::isInTrash(const QString& path, const QString& homeTrash) {
    // The closing "/files/" keeps a neighbour such as Trash-old from matching.
    if (!homeTrash.isEmpty() && path.startsWith(QDir(homeTrash).absolutePath() + QStringLiteral("/files/"))) return true;
    // Other volumes keep their Trash at the top, by user number: /.Trash-1000/files/ or
    // /.Trash/1000/files/.
    static const QRegularExpression volumeTrash(QStringLiteral("/\\.Trash(-\\d+|/\\d+)/files/"));
    return volumeTrash.match(path).hasMatch();
}

void UninstallWatcher::treeChanged() {
    if (fd_ < 0) return;
    // An empty result is never equal to tree_, so a removal passes the next test. The check for a
    // replacement comes before the one for the Trash, so an update that puts the old copy there
    // does not bring up the card.
    const auto now = currentPath();
    if (now == tree_) return;  // something inside or beside it changed
    // Replaced by something of the same kind (an update, a reinstall): the program is still there.
    if (const QFileInfo again(tree_); again.exists() && again.isDir() == isFolder_) {
        // The old descriptor still follows the replaced copy; this opens the one now at tree_.
        watch();
        return;
    }
    if (!now || isInTrash(*now, services_.homeTrash)) {
        ORV_LOG(uninstall) << "application tree " << (now ? "moved to the Trash" : "removed");
        stopWatching();
        if (!hasAsked_) showCard();
        return;
    }
    // Moved elsewhere: keep watching where it now lies.
    tree_ = *now;
    // The parent folder is a different one now, so the watched paths have to be set up again.
    watch();
}

void UninstallWatcher::uninstall() {
    if (hasAsked_) return;
    movesItselfToTrash_ = true;
    showCard();
}

void UninstallWatcher::showCard() {
    hasAsked_ = true;
    // The answer may come after the watcher is gone; the guarded pointer then makes the callback
    // do nothing.
    QPointer<UninstallWatcher> self(this);
    survey_ = std::make_unique<settingsmodels::DeleteAccountSheetModel>(
        settingsmodels::DeleteAccountSheetModel::Purpose::uninstall,
        [self](const services::DeletionFeedback& answer) {
            if (self) self->finish(answer);
        },
        [] {});
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    motion_.attach(*panel);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setAccessibleName(QStringLiteral("Why are you uninstalling Orvelle?"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DeleteAccountSheet(*survey_, panel));
    // Keeps the panel at the sheet's size, also when the sheet grows or shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (panel_) delete panel_;
    panel_ = panel;
    panel->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        panel->move(screen->availableGeometry().center() - panel->rect().center());
    panel->show();
    panel->raise();
    panel->activateWindow();
    emit cardShown();
}

// Without a reason both are empty. A detail is passed on only for a reason that asks for one and
// only if it is not blank; it is trimmed before it is cut, so outer spaces do not use up the
// allowed length.
std::pair<std::optional<QString>, std::optional<QString>> UninstallWatcher::report(const services::DeletionFeedback& answer) {
    std::optional<QString> reason;
    std::optional<QString> detail;
    if (answer.reason) {
        reason = toString(*answer.reason);
        if (settingsmodels::DeleteAccountSheetModel::asksForDetail(*answer.reason)) {
            const QString trimmed = text::trimmed(answer.detail);
            if (!trimmed.isEmpty()) detail = text::prefixCharacters(trimmed, services::DeletionFeedback::maxDetailLength);
        }
    }
    return {reason, detail};
}

void UninstallWatcher::finish(const services::DeletionFeedback& answer) {
    const auto [reason, detail] = report(answer);
    if (services_.reportUninstalled) services_.reportUninstalled(reason, detail);
    if (panel_) panel_->hide();
    if (movesItselfToTrash_) {
        // Watching ends before the move, so the program does not react to its own change. If the
        // move fails that is only logged, and quitting follows all the same.
        stopWatching();
        if (!QFile::moveToTrash(tree_)) ORV_LOG_WARN(uninstall) << "the application tree could not be moved to the Trash";
    }
    quitTimer_ = clock_.after(quitDelay, this, [this] {
        if (services_.quit) services_.quit();
    });
}

}  // namespace orvelle::settings

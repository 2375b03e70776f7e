#pragma once

#include "core/Clock.h"
#include "services/DeletionFeedback.h"
#include "ui/MotionSettings.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QWidget;

namespace orvelle::settingsmodels { class DeleteAccountSheetModel; }
namespace orvelle::settings {


// Notices that the application's installed tree is being removed (moved into a Trash, or deleted) and
// asks once, in a floating card, why; the answer is reported, then the application quits 1.5 s later.
// What it watches is the program's own: its whole tree when the tree is the program's alone, otherwise
// the program file by itself. Something new put in its place (an update, a reinstall) is watched on.
// Main thread.
class UninstallWatcher : public QObject {
    Q_OBJECT
public:
    struct Services {
        // Tracks App_uninstalled with the reason and detail, then flushes.
        std::function<void(std::optional<QString> reason, std::optional<QString> detail)> reportUninstalled;
        std::function<void()> quit;
        // Where the per-user Trash lives ($XDG_DATA_HOME/Trash); the default follows the desktop's rule.
        QString homeTrash;
    };
    static constexpr auto quitDelay = std::chrono::milliseconds(1500);

    // `applicationTree`: the installed folder of the application, or its program file where the folder
    // holds other programs' files too. The card follows `motion`.
    UninstallWatcher(QString applicationTree, Services services, Clock& clock, ui::MotionSettings& motion,
                        QObject* parent = nullptr);
    ~UninstallWatcher() override;

    void start();
    // The user asks to uninstall from the application: the card, then the tree goes to the Trash.
    void uninstall();

    bool hasAsked() const { return hasAsked_; }
    bool isWatching() const;
    QWidget* card() const { return panel_; }
    settingsmodels::DeleteAccountSheetModel* survey() const { return survey_.get(); }

    // The tree's path now, from the descriptor held open on it; none when it was deleted.
    std::optional<QString> currentPath() const;
    // Whether a path lies in a freedesktop Trash: the home Trash, or a volume's .Trash-$UID or .Trash/$UID.
    static bool isInTrash(const QString& path, const QString& homeTrash);
    // The reported reason and detail of an answer: the detail only for the reasons that ask for one,
    // trimmed, none when empty, at most 1000 characters.
    static std::pair<std::optional<QString>, std::optional<QString>> report(const services::DeletionFeedback& answer);

    void finish(const services::DeletionFeedback& answer);

signals:
    void cardShown();

private:
    void treeChanged();
    void showCard();
    void stopWatching();
    void watch();

    QString tree_;
    Services services_;
    Clock& clock_;
    ui::MotionSettings& motion_;
    int fd_ = -1;
    bool isFolder_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
    bool hasAsked_ = false;
    bool movesItselfToTrash_ = false;
    std::unique_ptr<settingsmodels::DeleteAccountSheetModel> survey_;
    QPointer<QWidget> panel_;
    TimerHandle quitTimer_;
};

}  // namespace orvelle::settings

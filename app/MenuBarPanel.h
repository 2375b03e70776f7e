#pragma once

#include "app/AppModel.h"
#include "storage/HistoryListModel.h"

#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace orvelle::input { class ShortcutKeys; }
namespace orvelle::updates { class UpdateMenuRow; }
namespace orvelle::app {

class WindowVisibility;

// The tray's card: the shortcut to hold, the time dictation has saved, the most recent dictation with the
// number of dictations, the state of an update, and the commands to open the main window, to quit and to
// check for updates.
class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 340;
    // The name of the panel's window.
    static inline const QString windowName = QStringLiteral("Orvelle");
    // Where the history lives, beside its header.
    static inline const QString historyHint = QStringLiteral("Kept on this computer and your own sync folder, not our servers.");

    // `openWindow` opens the main window; `quit` ends the application.
    MenuBarPanel(AppModel& model, std::function<void()> openWindow, std::function<void()> quit,
                    QWidget* parent = nullptr);
    ~MenuBarPanel() override;

    // The texts the panel derives from the models.
    static QString footerText(int count);
    static QString statsCaption(const services::StatsModel& stats);
    static std::optional<storage::HistoryRecord> mostRecent(const storage::HistoryListModel* recents);
    static int recordCount(const storage::HistoryListModel* recents);

    storage::HistoryListModel* recents() const { return recents_.get(); }
    void loadRecents();
    void refreshOnShow();
    void checkForUpdates();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void rebuildUpdateRow();
    // The hold-to-speak hint's caps, for the shortcut in force.
    void showShortcut();

    AppModel& model_;
    std::function<void()> openWindow_;
    std::function<void()> quit_;
    std::unique_ptr<storage::HistoryListModel> recents_;
    QLabel* figure_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* recent_ = nullptr;
    QWidget* lastDictation_ = nullptr;
    QLabel* footer_ = nullptr;
    QWidget* updateSlot_ = nullptr;
    updates::UpdateMenuRow* updateRow_ = nullptr;
    QWidget* checkRow_ = nullptr;
    QHBoxLayout* header_ = nullptr;
    QHBoxLayout* brand_ = nullptr;
    QHBoxLayout* hintRow_ = nullptr;
    QLabel* toSpeak_ = nullptr;
    input::ShortcutKeys* keys_ = nullptr;
};

}  // namespace orvelle::app

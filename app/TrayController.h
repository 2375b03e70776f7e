#pragma once

#include "app/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>

class QMenu;

namespace orvelle::app {

class MenuBarPanel;
class PopupPlacer;

// The tray icon: the mark (faded unless the shortcut is live, with a dot when an update waits). A click
// shows the panel as a card under the pointer while a user is signed in, and the main window otherwise:
// on this desktop the tray is the way back to a closed window.
class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(AppModel& model, std::function<void()> openWindow, std::function<void()> quit,
                   QObject* parent = nullptr);
    ~TrayController() override;

    QSystemTrayIcon& icon() { return icon_; }
    MenuBarPanel* panel() const { return panel_; }
    QWidget* popup() const { return popup_; }
    // Shows the panel card at `anchor` (screen coordinates), or hides it when shown.
    void togglePanel(const QPoint& anchor);

private:
    void refreshIcon();
    void authChanged();

    AppModel& model_;
    std::function<void()> openWindow_;
    std::function<void()> quit_;
    QSystemTrayIcon icon_;
    QMenu* menu_ = nullptr;
    QPointer<QWidget> popup_;
    QPointer<MenuBarPanel> panel_;
    QPointer<PopupPlacer> placer_;
    bool signedIn_ = false;
};

}  // namespace orvelle::app

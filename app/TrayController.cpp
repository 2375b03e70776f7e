#include "app/TrayController.h"

#include "app/MenuBarPanel.h"
#include "app/MenuBarIcon.h"
#include "app/PopupPlacer.h"
#include "ui/RoundedWindow.h"

#include <QCursor>
#include <QMenu>
#include <QVBoxLayout>

namespace orvelle::app {

TrayController::TrayController(AppModel& model, std::function<void()> openWindow, std::function<void()> quit,
                               QObject* parent)
    : QObject(parent), model_(model), openWindow_(std::move(openWindow)), quit_(std::move(quit)) {
    icon_.setToolTip(QStringLiteral("Orvelle"));
    menu_ = new QMenu;
    menu_->addAction(QStringLiteral("Open Orvelle"), this, [this] { openWindow_(); });
    menu_->addAction(QStringLiteral("Quit"), this, [this] { quit_(); });
    icon_.setContextMenu(menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
        if (!signedIn_) {
            openWindow_();
            return;
        }
        const QRect where = icon_.geometry();
        togglePanel(where.isValid() ? where.bottomLeft() : QCursor::pos());
    });
    connect(&model_, &AppModel::isShortcutLiveChanged, this, &TrayController::refreshIcon);
    connect(&model_, &AppModel::updateStageChanged, this, &TrayController::refreshIcon);
    connect(&model_, &AppModel::lastUpdateDecisionChanged, this, &TrayController::refreshIcon);
    connect(&model_.auth(), &identity::AuthStore::stateChanged, this, &TrayController::authChanged);
    refreshIcon();
    authChanged();
    icon_.show();
}

TrayController::~TrayController() {
    delete popup_;
    delete menu_;
}

void TrayController::refreshIcon() {
    icon_.setIcon(QIcon(QPixmap::fromImage(MenuBarIcon::makeMenuBarIcon(model_.isShortcutLive(), model_.showsUpdateBadge(), 22))));
}

void TrayController::authChanged() {
    const bool signedIn = model_.auth().state().kind == identity::AuthStore::State::Kind::signedIn;
    if (signedIn == signedIn_) return;
    signedIn_ = signedIn;
    // A new panel for every signed-in user: its list is always that user's.
    delete popup_;
    popup_ = nullptr;
    panel_ = nullptr;
}

void TrayController::togglePanel(const QPoint& anchor) {
    if (popup_ && popup_->isVisible()) {
        popup_->hide();
        return;
    }
    if (!popup_) {
        popup_ = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        model_.motion().attach(*popup_);
        popup_->setObjectName(QStringLiteral("menuBarExtra"));
        // What a screen reader says as the panel opens (a window title would make the panel another
        // window of the application's name for window managers and tools).
        popup_->setAccessibleName(MenuBarPanel::windowName);
        popup_->setAttribute(Qt::WA_TranslucentBackground);
        // The card's rounded corners stay clear even where no compositor blends them.
        ui::RoundedWindow::apply(*popup_, 18);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is always as large as the panel: it grows and shrinks with it.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        placer_ = new PopupPlacer(popup_);
        panel_ = new MenuBarPanel(
            model_,
            [this] {
                if (popup_) popup_->hide();
                openWindow_();
            },
            quit_, popup_);
        layout->addWidget(panel_);
    }
    popup_->adjustSize();
    // Placed again whenever the panel's size changes: it fills in (and grows) once it shows.
    placer_->setAnchor(anchor);
    placer_->place();
    popup_->show();
}

}  // namespace orvelle::app

#pragma once

#include "app/AppModel.h"
#include "app/DashboardModels.h"
#include "core/SignInVocabulary.h"
#include "screens/DashSidebar.h"
#include "screens/HistoryScreenModel.h"
#include "ui/Theme.h"
#include "ui/ToastCenter.h"
#include "settingsmodels/LanguagesTourStep.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace orvelle { class TelemetryEvent; }
namespace orvelle::dictionary { class DictionaryModel; }
namespace orvelle::dictionary { class DictionaryScreen; }
namespace orvelle::settings { class ProfileScreen; }
namespace orvelle::screens { class ConnectorsSheet; class HistoryScreen; class HomeScreen; class HomeScreenModel; }
namespace orvelle::app {

class DashboardTasks;
class LanguagesTourLayer;
class DictionaryHomeSource;


// The main window once the user is signed in: the sidebar beside the screen of the chosen destination,
// the window's toasts, and the screen links that arrive through the URL scheme. It lays out the
// session's models, which it is handed and keeps.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    using Destination = screens::DashSidebar::Destination;
    static constexpr QSize fixedSize{1140, 700};
    static constexpr QColor background = ui::Theme::fillSubtle;

    DashboardView(AppModel& model, std::unique_ptr<DashboardModels> models, QWidget* parent = nullptr);
    ~DashboardView() override;

    Destination destination() const { return destination_; }
    void setDestination(Destination destination);
    bool isShowingConnectors() const { return connectorsSheet_ != nullptr; }
    DashboardModels& models() { return *models_; }
    ui::ToastCenter& toasts() { return models_->toasts(); }
    screens::HistoryScreenModel& history() { return models_->history(); }
    screens::HomeScreenModel& home() { return models_->home(); }
    dictionary::DictionaryModel& dictionary() { return models_->dictionary(); }
    screens::DashSidebar* sidebar() const { return sidebar_; }
    screens::HomeScreen* homeScreen() const { return homeScreen_; }
    dictionary::DictionaryScreen* dictionaryScreen() const { return dictionaryScreen_; }
    settings::ProfileScreen* profileScreen() const { return profileScreen_; }
    LanguagesTourLayer* tourLayer() const { return tourLayer_; }

    // Follows a screen link waiting in the application model, once.
    void openPendingScreen();
    void showSaveFailure();
    void showConnectors();

    static QString label(Destination destination) { return screens::DashSidebar::title(destination); }
    static TelemetryScreen telemetryScreen(Destination destination);

signals:
    void destinationChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    // While the page is switched, the keyboard on the page going waits to move once to the new page.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* makeDetail();
    screens::HomeScreen* makeHome(QWidget* card);
    screens::HistoryScreen* makeHistory(QWidget* card);
    settings::ProfileScreen* makeProfile(QWidget* card);
    screens::DashShortcut currentShortcut();
    void refreshUpdateNotice();
    void sessionSwitched(bool active);
    void endConnectors();
    QHash<settingsmodels::TourTarget, QRectF> tourTargets() const;

    AppModel& model_;
    std::unique_ptr<DashboardModels> models_;
    Destination destination_ = Destination::home;
    screens::DashSidebar* sidebar_ = nullptr;
    QStackedLayout* screens_ = nullptr;
    screens::HomeScreen* homeScreen_ = nullptr;
    dictionary::DictionaryScreen* dictionaryScreen_ = nullptr;
    settings::ProfileScreen* profileScreen_ = nullptr;
    QPointer<QWidget> connectorsSheet_;  // the connectors sheet while open
    DashboardTasks* tasks_ = nullptr;
    LanguagesTourLayer* tourLayer_ = nullptr;
    bool holdingKeyboard_ = false;
};

}  // namespace orvelle::app

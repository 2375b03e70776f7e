#pragma once

#include "app/AppModel.h"
#include "settings/ProfileScreen.h"
#include "screens/HistoryScreenModel.h"
#include "ui/ToastCenter.h"
#include "ui/WidgetAnnouncer.h"
#include "updates/UpdateNotice.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle { class TelemetryEvent; }
namespace orvelle::dictionary { class DictionaryModel; }
namespace orvelle::screens { class HomeScreenModel; }
namespace orvelle::app {

class DictionaryHomeSource;

// The dashboard's models for one signed-in session, built without a widget over the application model:
// the window's toast centre, the user's dictionary (one model for its screen and the home card), the
// home and history screens' models and what the profile screen is given, with every hook filled. The
// dashboard view lays them out and presents the sheets.
class DashboardModels : public QObject {
    Q_OBJECT
public:
    explicit DashboardModels(AppModel& model, QObject* parent = nullptr);
    ~DashboardModels() override;

    ui::ToastCenter& toasts() { return toasts_; }
    dictionary::DictionaryModel& dictionary() { return *dictionary_; }
    DictionaryHomeSource& dictionaryWords() { return *dictionaryWords_; }
    screens::HistoryScreenModel& history() { return *history_; }
    screens::HomeScreenModel& home() { return *home_; }

    // Product events of the screens.
    std::function<void(const TelemetryEvent&)> track() const;
    // The profile screen's services, account, version, update notice and links, with the view's sheets.
    settings::ProfileScreen::Inputs profileInputs(settings::ProfileScreen::Sheets sheets);
    // The update notice as of now: from the updater's stage and the last decision, redrawn by every host.
    std::optional<updates::UpdateNotice> updateNotice() const;
    // The update bar's button: the updater installs.
    void restartForUpdate();

signals:
    // The stage or the decision changed: the hosts of the notice draw it again.
    void updateNoticeChanged();

private:
    screens::HistoryScreenEnvironment historyEnvironment();

    AppModel& model_;
    ui::WidgetAnnouncer announcer_;
    ui::ToastCenter toasts_;
    std::unique_ptr<dictionary::DictionaryModel> dictionary_;
    std::unique_ptr<DictionaryHomeSource> dictionaryWords_;
    std::unique_ptr<screens::HistoryScreenModel> history_;
    std::unique_ptr<screens::HomeScreenModel> home_;
};

}  // namespace orvelle::app

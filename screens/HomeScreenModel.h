#pragma once

#include "core/Clock.h"
#include "screens/HomeCardRules.h"
#include "screens/HistoryScreenModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::telemetry { class AppTelemetry; }
namespace orvelle::ui { class ToastCenter; }
namespace orvelle::services { class PreferencesModel; }
namespace orvelle::services { class StatsModel; }
namespace orvelle::screens {
}  // namespace orvelle::screens

namespace orvelle::screens {

class HomeDictionarySource;

// The home screen's work and view state: loading the connections when shown, refreshing the statistics
// every 300 s while shown, the history model behind the last-dictation card, the connector toggle with
// its toasts and the disconnect confirmation, and the tone card's pointer rest and tone choice.
class HomeScreenModel : public QObject {
    Q_OBJECT
public:
    static constexpr auto statsInterval = std::chrono::seconds(300);
    static constexpr auto toneRestDelay = std::chrono::milliseconds(150);
    // Reports a tone change: the new name, the previous one (none when no tone was in use).
    using ToneSelected = std::function<void(const QString& name, const std::optional<QString>& previous)>;

    // The tone choice reported through the application's telemetry, from the dashboard.
    static ToneSelected reportTo(telemetry::AppTelemetry& telemetry);

    struct Models {
        services::ConnectionsModel& connections;
        services::PreferencesModel& settings;
        services::StatsModel& stats;
        HomeDictionarySource& words;
    };

    HomeScreenModel(Clock& clock, HistoryScreenEnvironment history, Models models, ui::ToastCenter* toasts,
                       ToneSelected toneSelected, QObject* parent = nullptr);
    ~HomeScreenModel() override;

    // The screen came on screen / left it.
    void appear();
    void disappear();

    services::ConnectionsModel& connections() const { return connections_; }
    services::PreferencesModel& settings() const { return settings_; }
    services::StatsModel& stats() const { return stats_; }
    HomeDictionarySource& words() const { return words_; }
    storage::HistoryListModel* recents() const { return recents_.get(); }
    void historyDidChange();

    QString statsFigure() const;
    QString statsCaption() const;

    // Connectors.
    const std::optional<QString>& hoveredConnector() const { return hoveredConnector_; }
    void setHoveredConnector(const std::optional<QString>& slug);
    const std::optional<services::Connector>& pendingDisconnect() const { return pendingDisconnect_; }
    void askToDisconnect(const services::Connector& connector);
    void cancelDisconnect();
    void confirmDisconnect();
    void connectConnector(const services::Connector& connector);
    static void toggleConnector(const services::Connector& connector, bool connect, QPointer<ui::ToastCenter> toasts,
                                QPointer<services::ConnectionsModel> model);

    // Tone card.
    QList<services::Persona::Tone> presetTones() const;
    std::optional<QString> selectedPresetName() const;
    const std::optional<QString>& pointedTone() const { return pointedTone_; }
    std::optional<QString> describedTone() const { return pointedTone_ ? pointedTone_ : selectedPresetName(); }
    void toneHoverChanged(const std::optional<QString>& name);
    void pickTone(const QString& name);

signals:
    void recentsChanged();
    void stateChanged();

private:
    void statsTick();
    Clock& clock_;
    HistoryScreenEnvironment history_;
    services::ConnectionsModel& connections_;
    services::PreferencesModel& settings_;
    services::StatsModel& stats_;
    HomeDictionarySource& words_;
    QPointer<ui::ToastCenter> toasts_;
    ToneSelected toneSelected_;
    std::shared_ptr<storage::HistoryListModel> recents_;
    bool shown_ = false;
    TimerHandle statsTimer_;
    TimerHandle toneRest_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<QString> hoveredConnector_;
    std::optional<services::Connector> pendingDisconnect_;
    std::optional<QString> pointedTone_;
};

}  // namespace orvelle::screens

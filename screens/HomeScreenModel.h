#pragma once

#include "core/Clock.h"
#include "screens/HomeCardRules.h"
#include "screens/HistoryScreenModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle {
class AppTelemetry;
class ToastCenter;
class PreferencesModel;
class StatsModel;
}  // namespace orvelle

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
    static ToneSelected reportTo(AppTelemetry& telemetry);

    struct Models {
        ConnectionsModel& connections;
        PreferencesModel* settings = nullptr;
        StatsModel* stats = nullptr;
        HomeDictionarySource* words = nullptr;
    };

    HomeScreenModel(Clock& clock, HistoryScreenEnvironment history, Models models, ToastCenter* toasts,
                       ToneSelected toneSelected, QObject* parent = nullptr);
    ~HomeScreenModel() override;

    // The screen came on screen / left it.
    void appear();
    void disappear();

    ConnectionsModel& connections() const { return connections_; }
    PreferencesModel* settings() const { return settings_; }
    StatsModel* stats() const { return stats_; }
    HomeDictionarySource* words() const { return words_; }
    storage::HistoryListModel* recents() const { return recents_.get(); }
    void historyDidChange();

    QString statsFigure() const;
    QString statsCaption() const;

    // Connectors.
    const std::optional<QString>& hoveredConnector() const { return hoveredConnector_; }
    void setHoveredConnector(const std::optional<QString>& slug);
    const std::optional<Connector>& pendingDisconnect() const { return pendingDisconnect_; }
    void askToDisconnect(const Connector& connector);
    void cancelDisconnect();
    void confirmDisconnect();
    void connectConnector(const Connector& connector);
    static void toggleConnector(const Connector& connector, bool connect, QPointer<ToastCenter> toasts,
                                QPointer<ConnectionsModel> model);

    // Tone card.
    QList<Persona::Tone> presetTones() const;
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
    ConnectionsModel& connections_;
    PreferencesModel* settings_;
    StatsModel* stats_;
    HomeDictionarySource* words_;
    QPointer<ToastCenter> toasts_;
    ToneSelected toneSelected_;
    std::shared_ptr<storage::HistoryListModel> recents_;
    bool shown_ = false;
    TimerHandle statsTimer_;
    TimerHandle toneRest_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<QString> hoveredConnector_;
    std::optional<Connector> pendingDisconnect_;
    std::optional<QString> pointedTone_;
};

}  // namespace orvelle::screens

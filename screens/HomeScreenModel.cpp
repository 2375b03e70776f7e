/*
 * Holds the home screen's passing state and runs its fetches while the screen is shown. appear()
 * loads the connections, starts the repeating statistics fetch and makes a fresh history list;
 * disappear() stops the timers. The pending disconnect, hovered connector and pointed tone live
 * here, and each change of them emits stateChanged. Texts and choices are worked out by
 * HomeCardRules from the services' current values.
 */
#include "screens/HomeScreenModel.h"

#include "services/PreferencesModel.h"
#include "services/StatsModel.h"
#include "telemetry/AppTelemetry.h"
#include "ui/ToastCenter.h"

namespace orvelle::screens {

HomeScreenModel::HomeScreenModel(Clock& clock, HistoryScreenEnvironment history, Models models, ui::ToastCenter* toasts,
                                       ToneSelected toneSelected, QObject* parent)
    : QObject(parent),
      clock_(clock),
      history_(std::move(history)),
      connections_(models.connections),
      settings_(models.settings),
      stats_(models.stats),
      words_(models.words),
      toasts_(toasts),
      toneSelected_(std::move(toneSelected)) {}

HomeScreenModel::ToneSelected HomeScreenModel::reportTo(telemetry::AppTelemetry& telemetry) {
    // The weak pointer makes the callback do nothing once the telemetry object is gone.
    return [t = QPointer<telemetry::AppTelemetry>(&telemetry)](const QString& name, const std::optional<QString>& previous) {
        if (t) t->toneSelected(name, previous, ToneSource::dashboard);
    };
}

// A statistics fetch may finish after this object is destroyed. Its continuation holds a copy of
// alive_ and reads the flag before any member.
HomeScreenModel::~HomeScreenModel() { *alive_ = false; }

void HomeScreenModel::appear() {
    if (shown_) return;
    shown_ = true;
    connections_.load();
    statsTick();
    // A new model each time: dictations saved while the screen was away show at once.
    if (recents_) disconnect(recents_.get(), nullptr, this, nullptr);
    recents_ = history_.makeListModel();
    connect(recents_.get(), &storage::HistoryListModel::phaseChanged, this, &HomeScreenModel::recentsChanged);
    // Sent before loading starts, so the screen is connected to the new list before its phase
    // changes.
    emit recentsChanged();
    recents_->loadIfNeeded();
}

// A fetch under way is not stopped; when it ends it finds shown_ false and sets no timer.
void HomeScreenModel::disappear() {
    shown_ = false;
    statsTimer_.cancel();
    toneRest_.cancel();
}

void HomeScreenModel::statsTick() {
    if (!shown_) return;
    // The next fetch is due 300 s after this one has finished.
    const auto sleep = [this, alive = alive_] {
        if (!*alive || !shown_) return;
        statsTimer_ = clock_.after(statsInterval, this, [this] { statsTick(); });
    };
    // Timing from the end keeps fetches from overlapping: one that starts at 0 s and takes 4 s is
    // followed by the next at 304 s.
    stats_.refresh().then([sleep](services::Done) { sleep(); });
}

void HomeScreenModel::historyDidChange() {
    if (recents_) recents_->reload();
}

QString HomeScreenModel::statsFigure() const { return HomeCardRules::statsFigure(stats_.stats()); }
QString HomeScreenModel::statsCaption() const { return HomeCardRules::statsCaption(stats_.stats()); }

void HomeScreenModel::setHoveredConnector(const std::optional<QString>& slug) {
    if (hoveredConnector_ == slug) return;
    hoveredConnector_ = slug;
    emit stateChanged();
}

void HomeScreenModel::askToDisconnect(const services::Connector& connector) {
    pendingDisconnect_ = connector;
    emit stateChanged();
}

void HomeScreenModel::cancelDisconnect() {
    if (!pendingDisconnect_) return;
    pendingDisconnect_.reset();
    emit stateChanged();
}

void HomeScreenModel::confirmDisconnect() {
    if (!pendingDisconnect_) return;
    // Copied first, because cancelDisconnect() clears the pending connector. Its signal also goes
    // out before the request starts.
    const services::Connector c = *pendingDisconnect_;
    cancelDisconnect();
    toggleConnector(c, false, toasts_, &connections_);
}

void HomeScreenModel::connectConnector(const services::Connector& c) {
    if (connections_.isConnected(c.slug) || connections_.rowState(c.slug).kind == services::ConnectionsModel::RowState::Kind::working)
        return;
    toggleConnector(c, true, toasts_, &connections_);
}

// Uses no member, only weak pointers, since the reply or a "Try again" may come after the home
// model is gone. The reply carries no result, so success is read from the row state and connection
// at that moment. A retry passes the same arguments and can fail and be retried again.
void HomeScreenModel::toggleConnector(const services::Connector& connector, bool connect, QPointer<ui::ToastCenter> toasts,
                                         QPointer<services::ConnectionsModel> model) {
    if (!model) return;
    model->connect(connector.slug, connect).then([connector, connect, toasts, model](services::Done) {
        if (!model || !toasts) return;
        const auto toast =
            HomeCardRules::toggleOutcome(connector, connect, model->rowState(connector.slug), model->isConnected(connector.slug));
        if (!toast) return;
        if (toast->failed)
            toasts->showFailure(toast->text, [connector, connect, toasts, model] { toggleConnector(connector, connect, toasts, model); });
        else toasts->showDone(toast->text);
    });
}

QList<services::Persona::Tone> HomeScreenModel::presetTones() const {
    return HomeCardRules::presetTones(settings_.tones());
}

std::optional<QString> HomeScreenModel::selectedPresetName() const {
    return HomeCardRules::selectedPresetName(presetTones(), settings_.selectedTone());
}

// Leaving a chip only starts a delay, and entering another cancels it. Going from one chip over a
// gap to the next thus changes the description once, without falling back to the selected tone
// between them.
void HomeScreenModel::toneHoverChanged(const std::optional<QString>& name) {
    toneRest_.cancel();
    if (name) {
        if (pointedTone_ != name) {
            pointedTone_ = name;
            emit stateChanged();
        }
        return;
    }
    toneRest_ = clock_.after(toneRestDelay, this, [this] {
        if (!pointedTone_) return;
        pointedTone_.reset();
        emit stateChanged();
    });
}

void HomeScreenModel::pickTone(const QString& name) {
    const auto presets = presetTones();
    const auto it = std::find_if(presets.begin(), presets.end(), [&](const services::Persona::Tone& t) { return t.name == name; });
    if (it == presets.end()) return;
    std::optional<QString> previous;
    // Read before selectTone(), or the report would name the new tone as the previous one. Picking
    // the tone already selected is reported too, with both names equal.
    if (const auto current = settings_.selectedTone()) previous = current->name;
    settings_.selectTone(*it);
    if (toneSelected_) toneSelected_(it->name, previous);
}

}  // namespace orvelle::screens

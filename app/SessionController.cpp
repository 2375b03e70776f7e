#include "app/SessionController.h"

#include "app/AppLog.h"
#include "app/AppNotchWiring.h"
#include "app/ShortcutRouter.h"
#include "dictation/Dictation.h"
#include "identity/AuthStore.h"
#include "services/AttributionClient.h"
#include "services/ConnectionsModel.h"
#include "services/PreferencesModel.h"
#include "services/StatsModel.h"
#include "settingsmodels/LanguageSync.h"
#include "storage/HistorySyncCoordinator.h"
#include "telemetry/TelemetryStack.h"
#include "updates/UpdateWatcher.h"

namespace orvelle::app {

SessionController::SessionController(Services services, QObject* parent) : QObject(parent), s_(services) {
    connect(&s_.settings, &services::PreferencesModel::documentArrived, this, &SessionController::preferencesDocumentArrived);
}

void SessionController::setActive(bool active) {
    const auto user = signedInUser();
    // The per-account models start over on every switch, so one account's data never reaches the next.
    s_.settings.reset();
    s_.connections.reset();
    languageSyncPending_ = false;
    emit switched(active);

    if (active) {
        s_.telemetry.app.accountChanged(user ? std::optional(telemetry::AppTelemetry::User{user->id, user->email}) : std::nullopt);
        s_.telemetry.attribution.claimDownloadTokens(s_.attribution);
        if (user) s_.historySync.setUser(user->id);
        if (user) s_.stats.setAccount(user->id);
        if (isRunning_) {
            // A second report of the same session: the preferences were reset above, so load them again.
            languageSyncPending_ = true;
            s_.settings.load();
            return;
        }
        start();
        return;
    }

    s_.telemetry.app.accountChanged(std::nullopt);
    s_.historySync.stop();
    s_.languageSync.detachLanguageSync();
    s_.stats.reset();
    s_.updateWatcher.stop();
    if (isRunning_) end();
}

void SessionController::start() {
    s_.shortcuts.sessionStarting();
    setRunning(true);
    s_.updateWatcher.start();
    if (notch_) notch_->sessionStarted();
    languageSyncPending_ = true;
    s_.settings.load();
    s_.stats.refreshIfNeeded();
}

void SessionController::end() {
    s_.shortcuts.sessionEnding();
    // Nothing of the account's dictation outlives it: the capture and the gateway session go too.
    s_.dictation.shutdown();
    ORV_LOG(appStrip) << "strip withdrawn — the session ended";
    if (notch_) notch_->sessionEnded();
    setRunning(false);
}

void SessionController::preferencesDocumentArrived() {
    // The language synchronisation attaches only once the account's preferences document has arrived (the
    // tones may come first): before that it would take an account with a language block for a new one.
    if (!languageSyncPending_ || !isRunning_) return;
    languageSyncPending_ = false;
    s_.languageSync.attachLanguageSync(s_.settings);
}

std::optional<identity::AuthUser> SessionController::signedInUser() const {
    if (s_.auth.state().kind != identity::AuthStore::State::Kind::signedIn) return std::nullopt;
    return s_.auth.state().user;
}

void SessionController::setRunning(bool running) {
    if (isRunning_ == running) return;
    isRunning_ = running;
    s_.shortcuts.setSessionRunning(running);
    emit runningChanged();
}

}  // namespace orvelle::app

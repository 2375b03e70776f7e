#pragma once

#include "identity/AuthUser.h"

#include <QObject>

#include <optional>

namespace orvelle::services { class AttributionClient; }
namespace orvelle::identity { class AuthStore; }
namespace orvelle::services { class ConnectionsModel; }
namespace orvelle::settingsmodels { class LanguageSync; }
namespace orvelle::services { class PreferencesModel; }
namespace orvelle::services { class StatsModel; }
namespace orvelle::updates { class UpdateWatcher; }
namespace orvelle::telemetry { struct TelemetryStack; }
namespace orvelle::dictation { class Dictation; }
namespace orvelle::storage { class HistorySyncCoordinator; }
namespace orvelle::app {

class AppNotchWiring;
class ShortcutRouter;


// What happens at sign-in and sign-out: the per-account models start over, and the signed-in work (the
// shortcut, the update checks, the strip, the account's preferences and figures) starts or stops.
// Main thread.
class SessionController : public QObject {
    Q_OBJECT
public:
    struct Services {
        identity::AuthStore& auth;
        services::PreferencesModel& settings;
        services::ConnectionsModel& connections;
        services::StatsModel& stats;
        settingsmodels::LanguageSync& languageSync;
        services::AttributionClient& attribution;
        telemetry::TelemetryStack& telemetry;
        updates::UpdateWatcher& updateWatcher;
        ShortcutRouter& shortcuts;
        storage::HistorySyncCoordinator& historySync;
        dictation::Dictation& dictation;
    };

    explicit SessionController(Services services, QObject* parent = nullptr);

    // The strip starts and ends with the session; it is built after the model, so it comes later.
    void attachNotch(AppNotchWiring& notch) { notch_ = &notch; }

    // The session was reported on (signed in) or off; a second report of the same session starts nothing
    // twice.
    void setActive(bool active);
    bool isRunning() const { return isRunning_; }

signals:
    // The per-account state of the screens starts over.
    void switched(bool active);
    void runningChanged();

private:
    void start();
    void end();
    void preferencesDocumentArrived();
    std::optional<identity::AuthUser> signedInUser() const;
    void setRunning(bool running);

    Services s_;
    AppNotchWiring* notch_ = nullptr;
    bool isRunning_ = false;
    bool languageSyncPending_ = false;
};

}  // namespace orvelle::app

#pragma once

#include "services/PersonaClient.h"
#include "settingsmodels/DeleteEverythingModel.h"
#include "settingsmodels/ProfileModel.h"

#include <expected>
#include <functional>
#include <memory>

namespace orvelle::identity { class AuthStore; }
namespace orvelle::telemetry { struct TelemetryStack; }
namespace orvelle::storage { class HistorySyncCoordinator; class HistoryStore; }
namespace orvelle::app {



// What deleting an account reaches: the service's record of the user, telemetry, the sign-in, the
// shared and the local history of that user, and the relaunch that follows.
struct AccountDeletionParts {
    services::PersonaClient persona;
    telemetry::TelemetryStack& telemetry;
    identity::AuthStore& auth;
    storage::HistorySyncCoordinator& historySync;
    std::function<std::shared_ptr<storage::HistoryStore>(const QString& userID)> historyStoreFor;
    std::function<std::expected<void, QString>()> scheduleRelaunch;
    std::function<void()> quit;
};

settingsmodels::DeleteEverythingModel::Services accountDeletionServices(AccountDeletionParts parts);

}  // namespace orvelle::app

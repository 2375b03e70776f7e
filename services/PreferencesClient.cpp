/*
 * Reads and writes the preferences document at one path: GET fetches it, PUT sends the
 * configuration in a body from preferencesSaveBody(), and both answers decode into Preferences.
 */
#include "services/PreferencesClient.h"

namespace orvelle::services {

namespace {
const QString kPreferencesPath = QStringLiteral("/api/v1/preferences");
}

Async<ControlPlaneResult<Preferences>> PreferencesClient::fetch() const {
    return transport_.sendDecoding<Preferences>("GET", kPreferencesPath);
}

Async<ControlPlaneResult<Preferences>> PreferencesClient::save(const JSONObject& config) const {
    return transport_.sendDecoding<Preferences>("PUT", kPreferencesPath, preferencesSaveBody(config));
}

}  // namespace orvelle::services

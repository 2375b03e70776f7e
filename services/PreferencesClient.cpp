#include "services/PreferencesClient.h"

namespace orvelle {

namespace {
const QString kPath = QStringLiteral("/api/v1/preferences");
}

Async<ControlPlaneResult<Preferences>> PreferencesClient::fetch() const {
    return transport_.sendDecoding<Preferences>("GET", kPath);
}

Async<ControlPlaneResult<Preferences>> PreferencesClient::save(const JSONObject& config) const {
    return transport_.sendDecoding<Preferences>("PUT", kPath, preferencesSaveBody(config));
}

}  // namespace orvelle

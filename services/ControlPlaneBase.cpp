/*
 * Picks the control-plane address by precedence and wraps that choice so it is made anew at each
 * read.
 */
#include "services/ControlPlaneBase.h"

#include "core/Endpoints.h"
#include "core/UserDefaults.h"

namespace orvelle::services {

QUrl controlPlaneBase(const std::optional<QUrl>& given, const UserDefaults& defaults) {
    if (given) return *given;
    if (auto resolved = Endpoints::controlPlaneURL(defaults)) return *resolved;
    return QUrl(Endpoints::controlPlaneDefault());
}

ServiceAddress controlPlaneAddress(const UserDefaults& defaults) {
    // Holds a reference, not a copy, so later changes to the settings are seen.
    return ServiceAddress([&defaults] { return controlPlaneBase(std::nullopt, defaults); });
}

}  // namespace orvelle::services

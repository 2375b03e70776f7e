/*
 * Defines the two logs whose declarations the other sources include.
 */
#include "settingsmodels/ProfileLog.h"

namespace orvelle::settingsmodels {
ORV_DEFINE_LOG(loginItem, "OrvelleMac.login-item")
ORV_DEFINE_LOG(profile, "OrvelleMac.profile")
}  // namespace orvelle::settingsmodels

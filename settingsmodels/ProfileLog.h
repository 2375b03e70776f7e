#pragma once

#include "core/Log.h"

namespace orvelle::settingsmodels {
ORV_DECLARE_LOG(loginItem);  // "OrvelleMac.login-item"
ORV_DECLARE_LOG(profile);    // "OrvelleMac.profile"
}  // namespace orvelle::settingsmodels

#pragma once

#include "core/Log.h"

namespace orvelle::services {

// Subsystem "VoiceNetworking": the control-plane clients and their models.
ORV_DECLARE_LOG(preferences);
ORV_DECLARE_LOG(stats);
ORV_DECLARE_LOG(networkingAuth);
ORV_DECLARE_LOG(controlPlane);

}  // namespace orvelle::services

using orvelle::services::orvLog_networkingAuth;
using orvelle::services::orvLog_controlPlane;
using orvelle::services::orvLog_preferences;
using orvelle::services::orvLog_stats;

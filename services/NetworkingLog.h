#pragma once

#include "core/Log.h"

namespace orvelle {

// Subsystem "VoiceNetworking": the control-plane clients and their models.
ORV_DECLARE_LOG(preferences);
ORV_DECLARE_LOG(stats);
ORV_DECLARE_LOG(networkingAuth);
ORV_DECLARE_LOG(controlPlane);

}  // namespace orvelle

using orvelle::orvLog_networkingAuth;
using orvelle::orvLog_controlPlane;
using orvelle::orvLog_preferences;
using orvelle::orvLog_stats;

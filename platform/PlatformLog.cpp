/*
 * Defines the log category that PlatformLog.h declares, so it exists once.
 */
#include "platform/PlatformLog.h"

namespace orvelle::platform {
ORV_DEFINE_LOG(cloudDatabase, "VoicePlatform.cloud")
}  // namespace orvelle::platform

#pragma once

#include "core/Log.h"

// Log categories of the operating-system stand-ins.
namespace orvelle::platform {
ORV_DECLARE_LOG(cloudDatabase);  // VoicePlatform.cloud
}  // namespace orvelle::platform

using orvelle::platform::orvLog_cloudDatabase;

#pragma once

#include "core/Log.h"

namespace orvelle::telemetry {

// The download token and the attribution it carries.
ORV_DECLARE_LOG(attribution);

}  // namespace orvelle::telemetry

using orvelle::telemetry::orvLog_attribution;

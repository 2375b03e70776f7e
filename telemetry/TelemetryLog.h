#pragma once

#include "core/Log.h"

namespace orvelle {

// The download token and the attribution it carries.
ORV_DECLARE_LOG(attribution);

}  // namespace orvelle

using orvelle::orvLog_attribution;

#pragma once

#include "core/Log.h"

namespace orvelle::notch {

// The panel and what it reads of the selection.
ORV_DECLARE_LOG(notch);
ORV_DECLARE_LOG(notchSelection);

}  // namespace orvelle::notch

using orvelle::notch::orvLog_notch;
using orvelle::notch::orvLog_notchSelection;

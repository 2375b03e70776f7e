#pragma once

#include "core/Log.h"

namespace orvelle {

// The panel and what it reads of the selection.
ORV_DECLARE_LOG(notch);
ORV_DECLARE_LOG(notchSelection);

}  // namespace orvelle

using orvelle::orvLog_notch;
using orvelle::orvLog_notchSelection;

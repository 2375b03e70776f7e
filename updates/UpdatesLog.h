#pragma once

#include "core/Log.h"

namespace orvelle {

// Update checks, the updater's window and required updates.
ORV_DECLARE_LOG(updates);

}  // namespace orvelle

using orvelle::orvLog_updates;

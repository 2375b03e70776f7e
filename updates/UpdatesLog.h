#pragma once

#include "core/Log.h"

namespace orvelle::updates {

// Update checks, the updater's window and required updates.
ORV_DECLARE_LOG(updates);

}  // namespace orvelle::updates

using orvelle::updates::orvLog_updates;

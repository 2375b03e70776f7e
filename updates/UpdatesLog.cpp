/*
 * Defines the log that the update code writes its messages to.
 */
#include "updates/UpdatesLog.h"

namespace orvelle::updates {

ORV_DEFINE_LOG(updates, "OrvelleMac.updates")

}  // namespace orvelle::updates

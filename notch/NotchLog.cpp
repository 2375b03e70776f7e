/*
 * Defines the two logs that the header declares.
 */
#include "notch/NotchLog.h"

namespace orvelle::notch {

ORV_DEFINE_LOG(notch, "OrvelleMac.notch")
ORV_DEFINE_LOG(notchSelection, "OrvelleMac.selection")

}  // namespace orvelle::notch

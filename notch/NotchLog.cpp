#include "notch/NotchLog.h"

namespace orvelle {

ORV_DEFINE_LOG(notch, "OrvelleMac.notch")
ORV_DEFINE_LOG(notchSelection, "OrvelleMac.selection")

}  // namespace orvelle

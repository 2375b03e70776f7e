#include "updates/UpdatesLog.h"

namespace orvelle {

ORV_DEFINE_LOG(updates, "OrvelleMac.updates")

}  // namespace orvelle

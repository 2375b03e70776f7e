#include "telemetry/TelemetryLog.h"

namespace orvelle {

ORV_DEFINE_LOG(attribution, "OrvelleMac.attribution")

}  // namespace orvelle

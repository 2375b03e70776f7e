/*
 * Defines the attribution log under the name it is filed by.
 */
#include "telemetry/TelemetryLog.h"

namespace orvelle::telemetry {

ORV_DEFINE_LOG(attribution, "OrvelleMac.attribution")

}  // namespace orvelle::telemetry

/*
 * Defines the four log categories the header declares, each under a name starting with
 * "VoiceNetworking".
 */
#include "services/NetworkingLog.h"

namespace orvelle::services {

ORV_DEFINE_LOG(preferences, "VoiceNetworking.preferences");
ORV_DEFINE_LOG(stats, "VoiceNetworking.stats");
ORV_DEFINE_LOG(networkingAuth, "VoiceNetworking.auth");
ORV_DEFINE_LOG(controlPlane, "VoiceNetworking.controlplane");

}  // namespace orvelle::services

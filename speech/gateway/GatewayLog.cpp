#include "speech/gateway/GatewayLog.h"

namespace orvelle {

ORV_DEFINE_LOG(gatewayStreamSession, "VoiceNetworking.GatewayStreamSession")
ORV_DEFINE_LOG(gatewayStreamTranscriber, "VoiceNetworking.GatewayStreamTranscriber")

}  // namespace orvelle

/*
 * Defines the two voice networking log categories that the header only declares.
 */
#include "speech/gateway/GatewayLog.h"

namespace orvelle::speech {

ORV_DEFINE_LOG(gatewayStreamSession, "VoiceNetworking.GatewayStreamSession")
ORV_DEFINE_LOG(gatewayStreamTranscriber, "VoiceNetworking.GatewayStreamTranscriber")

}  // namespace orvelle::speech

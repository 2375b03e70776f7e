#pragma once

#include "core/Log.h"

namespace orvelle::speech {

// Subsystem "VoiceNetworking": the gateway stream.
ORV_DECLARE_LOG(gatewayStreamSession);
ORV_DECLARE_LOG(gatewayStreamTranscriber);

}  // namespace orvelle::speech

using orvelle::speech::orvLog_gatewayStreamSession;
using orvelle::speech::orvLog_gatewayStreamTranscriber;

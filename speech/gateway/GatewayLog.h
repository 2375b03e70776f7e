#pragma once

#include "core/Log.h"

namespace orvelle {

// Subsystem "VoiceNetworking": the gateway stream.
ORV_DECLARE_LOG(gatewayStreamSession);
ORV_DECLARE_LOG(gatewayStreamTranscriber);

}  // namespace orvelle

using orvelle::orvLog_gatewayStreamSession;
using orvelle::orvLog_gatewayStreamTranscriber;

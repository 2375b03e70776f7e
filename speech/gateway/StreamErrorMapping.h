#pragma once

#include "core/TranscriptionTypes.h"
#include "services/TransportErrorMapping.h"
#include "speech/gateway/StreamErrorFrame.h"
#include "speech/gateway/StreamProtocolError.h"
#include "speech/gateway/StreamSessionError.h"
#include "speech/gateway/StreamUpgradeFailure.h"

#include <system_error>
#include <variant>

namespace orvelle::speech {

// Every error that can arise on the way to a service, the gateway stream's own included. A
// std::error_code of the generic or system category is an operating-system (POSIX) network error.
using ServiceError = std::variant<TransportError, services::TaskCancellation, services::UrlLoadingError, StreamUpgradeFailure,
                                  StreamErrorFrame, StreamSessionError, StreamProtocolError, services::DecodingError,
                                  std::error_code, services::OtherError>;

namespace StreamErrorMapping {

// Any error onto the shared vocabulary; never fails. `taskCancelled`: the caller's task has been cancelled.
// The errors that are not the stream's own map as TransportErrorMapping::map maps them.
TransportError map(const ServiceError& error, bool taskCancelled = false);

}  // namespace StreamErrorMapping

}  // namespace orvelle::speech

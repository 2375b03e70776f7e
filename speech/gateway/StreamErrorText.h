#pragma once

#include "speech/gateway/StreamCloseReason.h"
#include "speech/gateway/StreamErrorCode.h"

#include <QString>

#include <optional>

namespace orvelle::speech {

// Why the gateway stream closed, for people; nothing when the caller closed it.
std::optional<QString> userMessage(const StreamCloseReason& reason);
// The same sentences per fatal stream code.
QString userMessage(const StreamErrorCode& code);

}  // namespace orvelle::speech

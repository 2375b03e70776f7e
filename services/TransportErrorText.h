#pragma once

#include "core/TranscriptionTypes.h"
#include "speech/gateway/StreamCloseReason.h"
#include "speech/gateway/StreamErrorCode.h"

#include <QString>

#include <optional>

namespace orvelle {

// The sentence a person sees for a transport failure of the dictation path. A service message that is
// blank once trimmed never shows: the case's own sentence does.
QString userMessage(const TransportError& error);

// A service message cleaned up for people: trimmed, first character upper-cased, a full stop added
// unless it already ends with ".", "!" or "?". Blank text gives the empty string.
QString polishedMessage(const QString& message);

// Why the gateway stream closed, for people; nothing when the caller closed it.
std::optional<QString> userMessage(const StreamCloseReason& reason);
// The same sentences per fatal stream code.
QString userMessage(const StreamErrorCode& code);

}  // namespace orvelle

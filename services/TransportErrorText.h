#pragma once

#include "core/TranscriptionTypes.h"

#include <QString>

namespace orvelle::services {

// The sentence a person sees for a transport failure of the dictation path. A service message that is
// blank once trimmed never shows: the case's own sentence does.
QString userMessage(const TransportError& error);

// A service message cleaned up for people: trimmed, first character upper-cased, a full stop added
// unless it already ends with ".", "!" or "?". Blank text gives the empty string.
QString polishedMessage(const QString& message);

}  // namespace orvelle::services

#pragma once

#include "core/TranscriptionTypes.h"
#include "speech/gateway/StreamErrorCode.h"

#include <QString>

#include <optional>

namespace orvelle::speech {

// An error frame of the gateway stream. A fatal one ends the connection; a non-fatal one belongs to the
// utterance it names.
struct StreamErrorFrame {
    StreamErrorCode code = StreamErrorCode::fromRaw(QString());
    QString message;
    bool fatal = false;
    std::optional<QString> sessionID;
    std::optional<QString> utteranceID;

    // The shared failure vocabulary; an unknown code becomes a server error carrying the code's own text.
    TransportError transportError() const;

    friend bool operator==(const StreamErrorFrame&, const StreamErrorFrame&) = default;
};

}  // namespace orvelle::speech

#pragma once

#include "core/TranscriptionTypes.h"
#include "services/GatewayErrorCode.h"

#include <QNetworkReply>
#include <QString>

#include <optional>
#include <system_error>
#include <variant>

namespace orvelle::services {

// The caller's task (request, job) was cancelled.
struct TaskCancellation {
    friend bool operator==(TaskCancellation, TaskCancellation) { return true; }
};
// A failure of the URL-loading layer (Qt Network): refused, unreachable, timed out, TLS, ...
struct UrlLoadingError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
};
// An answer that did not decode.
struct DecodingError {
    QString description;
};
// Anything else.
struct OtherError {
    QString description;
};

// Every error that can arise on the way to a service over HTTP. A std::error_code of the generic or
// system category is an operating-system (POSIX) network error. The gateway stream adds its own (see
// speech/gateway/StreamErrorMapping.h).
using RequestError = std::variant<TransportError, TaskCancellation, UrlLoadingError, DecodingError, std::error_code,
                                  OtherError>;

namespace TransportErrorMapping {

inline const QString unreadableResponse = QStringLiteral("The server sent a response we could not read.");

// Any error onto the shared vocabulary; never fails. `taskCancelled`: the caller's task has been cancelled.
TransportError map(const RequestError& error, bool taskCancelled = false);

// A refused gateway HTTP call: 401 is an expired token; otherwise the envelope's code text, or the
// unexpected-response sentence naming the status.
TransportError unexpectedStatusMessage(int status, const std::optional<GatewayErrorEnvelope>& envelope);

// 401 with the code "token_expired".
bool isExpiredToken(int status, const std::optional<GatewayErrorEnvelope>& envelope);

}  // namespace TransportErrorMapping

}  // namespace orvelle::services

/*
 * Translates the errors of an HTTP call, and the statuses of refused ones, into the shared
 * TransportError values.
 */
#include "services/TransportErrorMapping.h"

namespace orvelle::services::TransportErrorMapping {

TransportError map(const RequestError& error, bool taskCancelled) {
    // std::visit needs an overload for each alternative, so a type added to RequestError has to be
    // handled here as well.
    struct Visitor {
        bool taskCancelled;
        TransportError operator()(const TransportError& e) const { return e; }
        TransportError operator()(TaskCancellation) const { return TransportError::cancelled(); }
        TransportError operator()(const UrlLoadingError&) const {
            // Cancelling can surface as a failed load, so the flag decides: a cancelled task is
            // not reported as a connection problem.
            return taskCancelled ? TransportError::cancelled() : TransportError::connectionFailed();
        }
        TransportError operator()(const DecodingError&) const { return TransportError::serverError(unreadableResponse); }
        TransportError operator()(const std::error_code& code) const {
            const bool network = code.category() == std::generic_category() || code.category() == std::system_category();
            // Codes from other categories are not network errors, and for them the cancelled flag
            // makes no difference.
            if (!network) return TransportError::serverError(unreadableResponse);
            return taskCancelled ? TransportError::cancelled() : TransportError::connectionFailed();
        }
        TransportError operator()(const OtherError&) const { return TransportError::serverError(unreadableResponse); }
    };
    return std::visit(Visitor{taskCancelled}, error);
}

TransportError unexpectedStatusMessage(int status, const std::optional<GatewayErrorEnvelope>& envelope) {
    // Tested before the envelope, so a 401 means an expired token whatever code it carries.
    if (status == 401) return TransportError::tokenExpired();
    if (envelope) return TransportError::serverError(GatewayErrorCode::message(envelope->error.code));
    return TransportError::serverError(
        QStringLiteral("The service returned an unexpected response (%1).").arg(status));
}

// Stricter than unexpectedStatusMessage: a 401 without an envelope, or with another code, gives
// false here.
bool isExpiredToken(int status, const std::optional<GatewayErrorEnvelope>& envelope) {
    return status == 401 && envelope &&
           GatewayErrorCode::fromRaw(envelope->error.code).kind() == GatewayErrorCode::Kind::tokenExpired;
}

}  // namespace orvelle::services::TransportErrorMapping

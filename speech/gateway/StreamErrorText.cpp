/*
 * Chooses the sentence a person sees for a closed stream or an error code. A fatal close reason
 * hands its code to the code overload. Where a transport error means the same thing, its sentence
 * is fetched from services::userMessage, so a change of wording there shows up here as well.
 */
#include "speech/gateway/StreamErrorText.h"

#include "services/TransportErrorText.h"

namespace orvelle::speech {

namespace {
// The stream's failures share their sentences with the transport errors of the same meaning.
QString sessionExpired() { return services::userMessage(TransportError::tokenExpired()); }
QString unreachable() { return services::userMessage(TransportError::connectionFailed()); }
}  // namespace

QString userMessage(const StreamErrorCode& code) {
    using K = StreamErrorCode::Kind;
    switch (code.kind()) {
    case K::authFailed: return sessionExpired();
    // Only the code is known here, so the transport error is built with an empty message.
    case K::rateLimited: return services::userMessage(TransportError::rateLimited({}));
    case K::sttLost: return QStringLiteral("The speech service dropped out. Try saying that again.");
    case K::overloaded: return QStringLiteral("The dictation service is busy. Try saying that again.");
    case K::badRequest: return services::userMessage(TransportError::badRequest({}));
    case K::serverDraining: return services::userMessage(TransportError::serverDraining());
    case K::internalError: return services::userMessage(TransportError::serverError({}));
    case K::unknown: break;
    }
    // An unknown code ends up here, and its raw text is kept out of the sentence.
    return QStringLiteral("The dictation service ended the session. Try again in a moment.");
}

std::optional<QString> userMessage(const StreamCloseReason& reason) {
    switch (reason.kind) {
    case StreamCloseReason::Kind::fatalError: return userMessage(*reason.code);
    case StreamCloseReason::Kind::upgradeRefused:
        // A 401 is about the credential, so it gets the sign-in advice; a 403 goes on to the
        // sentence that shows the number.
        if (reason.statusCode == 401) return sessionExpired();
        return QStringLiteral("The dictation service refused the connection (%1). Try again in a moment.")
            .arg(reason.statusCode);
    case StreamCloseReason::Kind::requestedByCaller: return std::nullopt;
    case StreamCloseReason::Kind::peerUnresponsive:
        return QStringLiteral("Lost contact with the dictation service. Check your connection and try again.");
    case StreamCloseReason::Kind::transportFailure: return unreachable();
    }
    // The cases above return for each named kind; this return covers an enum value outside them
    // and keeps every path returning.
    return std::nullopt;
}

}  // namespace orvelle::speech

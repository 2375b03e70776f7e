/*
 * Turns a control-plane failure into two texts: a sentence for a person and a compact form for
 * logs. Both branch on the same kind, and a transport failure is described through the error it
 * holds, so transport_ has to be set whenever the kind is transport.
 */
#include "services/ControlPlaneFailure.h"

#include "core/Text.h"

namespace orvelle::services {

bool isBlank(const QString& message) { return text::trimmed(message).isEmpty(); }

ControlPlaneFailure ControlPlaneFailure::unexpectedStatus(int status) {
    ControlPlaneFailure f(Kind::unexpectedStatus, QString());
    // The constructors take no status, so it is filled in afterwards; the message stays empty.
    f.status_ = status;
    return f;
}

QString ControlPlaneFailure::errorDescription() const {
    // Only a blank message is replaced: "   " gives the fallback, while any other text is returned
    // as received, untrimmed.
    const auto orDefault = [](const QString& message, const char* fallback) {
        return isBlank(message) ? QString::fromUtf8(fallback) : message;
    };
    switch (kind_) {
    case Kind::transport:
        switch (transport_->kind()) {
        case TransportError::Kind::serverError:
            return orDefault(transport_->message(), "The service had a problem. Try again in a moment.");
        case TransportError::Kind::rateLimited:
            return orDefault(transport_->message(), "Too many requests. Wait a moment and try again.");
        case TransportError::Kind::badRequest:
        case TransportError::Kind::speechServiceLost:
            // The service's own text is withheld here: a badRequest with "bad field" still gives
            // this sentence.
            return QStringLiteral("Something went wrong. Try again, and report this if it keeps happening.");
        case TransportError::Kind::connectionFailed:
            return QStringLiteral("Could not reach the service. Check your connection and try again.");
        case TransportError::Kind::tokenExpired: return QStringLiteral("Your session expired. Sign in again.");
        case TransportError::Kind::cancelled: return QStringLiteral("Cancelled.");
        case TransportError::Kind::overloaded:
        case TransportError::Kind::serverDraining: return QStringLiteral("The service is busy. Try again in a moment.");
        }
        break;
    case Kind::unknownTool:
    case Kind::conflict:
    case Kind::unavailable:
    case Kind::refused: return orDefault(message_, "The service could not do that right now. Try again in a moment.");
    case Kind::unexpectedStatus: return QStringLiteral("Something went wrong at our end. Try again in a moment.");
    case Kind::malformedResponse: break;
    }
    // Reached by malformedResponse, which breaks out of the switch. Leaving out a default case
    // lets a compiler warn when a new kind has no branch.
    return QStringLiteral("The service sent something we could not read. Try again in a moment.");
}

namespace {
QString quoted(const QString& s) { return u'"' + s + u'"'; }
}  // namespace

QString ControlPlaneFailure::debugDescription() const {
    switch (kind_) {
    case Kind::transport: {
        QString inner = toString(transport_->kind());
        // Kinds without a message print as their bare name, with no empty parentheses.
        if (TransportError::carriesMessage(transport_->kind()))
            inner += QStringLiteral("(message: %1)").arg(quoted(transport_->message()));
        return QStringLiteral("transport(%1)").arg(inner);
    }
    case Kind::unknownTool: return QStringLiteral("unknownTool(%1)").arg(quoted(message_));
    case Kind::conflict: return QStringLiteral("conflict(%1)").arg(quoted(message_));
    case Kind::unavailable: return QStringLiteral("unavailable(%1)").arg(quoted(message_));
    // The status of a 403 is not printed here; recordFailure puts it in the summary.
    case Kind::refused: return QStringLiteral("refused(%1)").arg(quoted(message_));
    case Kind::unexpectedStatus: return QStringLiteral("unexpectedStatus(%1)").arg(status_);
    case Kind::malformedResponse: break;
    }
    return QStringLiteral("malformedResponse");
}

}  // namespace orvelle::services

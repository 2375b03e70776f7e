/*
 * Turns a transport failure into the one sentence a person reads. userMessage chooses by the
 * error's kind: some kinds have a fixed sentence, rateLimited and badRequest send the service's
 * own text through polishedMessage, and serverError shows that text as it came. Blank service text
 * gives way to a constant, so the result is not empty for any kind.
 */
#include "services/TransportErrorText.h"

#include "core/Text.h"

namespace orvelle::services {

namespace {
const QString kRateLimited = QStringLiteral("Too many requests. Wait a moment and try again.");
const QString kSessionExpired = QStringLiteral("Your session expired. Sign out and back in to keep dictating.");
const QString kServiceProblem = QStringLiteral("The dictation service had a problem. Try again in a moment.");
const QString kDictationFailed = QStringLiteral("Dictation failed. Try again, and report this if it keeps happening.");
const QString kUnreachable = QStringLiteral("Could not reach the dictation service. Check your connection and try again.");
const QString kRestarting = QStringLiteral("The dictation service is restarting. Try again in a moment.");

QString polishedOr(const QString& message, const QString& fallback) {
    const QString polished = polishedMessage(message);
    return polished.isEmpty() ? fallback : polished;
}
}  // namespace

QString polishedMessage(const QString& message) {
    const QString trimmed = text::trimmed(message);
    if (trimmed.isEmpty()) return QString();
    // The first character is cut off whole, and the rest starts after its own size, not the size
    // of its upper case, which can differ: "ß" is one unit long but becomes "SS".
    const QString first = text::prefixCharacters(trimmed, 1);
    QString out = text::uppercased(first) + trimmed.mid(first.size());
    if (out.endsWith(u'.') || out.endsWith(u'!') || out.endsWith(u'?')) return out;
    return out + u'.';
}

QString userMessage(const TransportError& error) {
    switch (error.kind()) {
    case TransportError::Kind::serverError:
        // Trimming serves only the blank test here; the message returned keeps its spaces and
        // small letters.
        return text::trimmed(error.message()).isEmpty() ? kServiceProblem : error.message();
    case TransportError::Kind::rateLimited: return polishedOr(error.message(), kRateLimited);
    case TransportError::Kind::badRequest: return polishedOr(error.message(), kDictationFailed);
    case TransportError::Kind::connectionFailed: return kUnreachable;
    case TransportError::Kind::tokenExpired: return kSessionExpired;
    case TransportError::Kind::cancelled: return QStringLiteral("Dictation stopped.");
    case TransportError::Kind::speechServiceLost:
        return QStringLiteral("The speech service dropped out. Try again in a moment.");
    case TransportError::Kind::overloaded: return QStringLiteral("The dictation service is busy. Try again in a moment.");
    case TransportError::Kind::serverDraining: return kRestarting;
    }
    // Reached only by a value that no case names, as the switch has no default.
    return kServiceProblem;
}

}  // namespace orvelle::services

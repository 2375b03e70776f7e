/*
 * Renders session states, close reasons and transport errors as short text. The state overload
 * nests the reason's, so a session closed by an upgrade refused with status 401 reads
 * closed(upgradeRefused(status: 401)).
 */
#include "dictation/DictationPorts.h"

namespace orvelle::dictation {

QString describe(const speech::StreamCloseReason& reason) {
    using K = speech::StreamCloseReason::Kind;
    switch (reason.kind) {
    case K::fatalError:
        // A fatal error without a code still prints, as fatalError() with nothing between the
        // parentheses.
        return QStringLiteral("fatalError(%1)").arg(reason.code ? reason.code->rawValue() : QString());
    case K::upgradeRefused: return QStringLiteral("upgradeRefused(status: %1)").arg(reason.statusCode);
    case K::requestedByCaller: return QStringLiteral("requestedByCaller");
    case K::peerUnresponsive: return QStringLiteral("peerUnresponsive");
    case K::transportFailure: return QStringLiteral("transportFailure");
    }
    return {};
}

QString describe(const SessionState& state) {
    using K = SessionState::Kind;
    switch (state.kind) {
    case K::connected: return QStringLiteral("connected");
    case K::reconnecting: return QStringLiteral("reconnecting");
    case K::closed: return QStringLiteral("closed(%1)").arg(describe(state.reason));
    case K::idle: return QStringLiteral("idle");
    case K::connecting: return QStringLiteral("connecting");
    }
    return {};
}

QString describe(const TransportError& error) {
    const QString name = toString(error.kind());
    // Kinds that carry no message print the bare name, so no empty quotes appear.
    if (TransportError::carriesMessage(error.kind())) return QStringLiteral("%1(\"%2\")").arg(name, error.message());
    return name;
}

}  // namespace orvelle::dictation

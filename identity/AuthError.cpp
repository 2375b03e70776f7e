/*
 * Turns an AuthError into text in two forms: a readable phrase for the log, and the case name with
 * its values for debugging. Both switch on the kind and read just the fields that kind carries, so
 * a new kind needs a branch in each.
 */
#include "identity/AuthError.h"

namespace orvelle::identity {

namespace {

// Adds the outer quotes only; quotes inside the text are not escaped.
QString quoted(const QString& s) { return u'"' + s + u'"'; }

}  // namespace

QString AuthError::logDescription() const {
    switch (kind_) {
    case Kind::notConfigured: return QStringLiteral("not configured: ") + text_;
    case Kind::providerUnavailable: return QStringLiteral("provider unavailable: ") + toString(provider_);
    case Kind::service: {
        QString s = QStringLiteral("service error ") + text_;
        // Code "X" with id "c-9" gives "service error X [correlation c-9]"; without an id the
        // brackets are left out.
        if (correlationID_) s += QStringLiteral(" [correlation ") + *correlationID_ + u']';
        return s;
    }
    case Kind::unexpected: return QStringLiteral("unexpected: ") + text_;
    case Kind::cancelled: return QStringLiteral("cancelled by the user");
    case Kind::unauthorized: return QStringLiteral("unauthorized");
    case Kind::identityMissing: return QStringLiteral("the call succeeded and returned an empty identity");
    case Kind::sessionUnreadable: return QStringLiteral("a stored session could not be read");
    case Kind::offline: return QStringLiteral("offline");
    case Kind::keyringLocked: return QStringLiteral("the desktop keyring is locked: the tokens could not be kept");
    case Kind::keyringMissing: return QStringLiteral("no desktop keyring answered: the tokens could not be kept");
    }
    // Reached only if a kind has no branch above.
    return {};
}

QString AuthError::debugDescription() const {
    switch (kind_) {
    case Kind::notConfigured: return QStringLiteral("notConfigured(detail: %1)").arg(quoted(text_));
    case Kind::providerUnavailable: return QStringLiteral("providerUnavailable(%1)").arg(toString(provider_));
    case Kind::service:
        // Both values go into one arg() call, so a "%2" inside the code is kept as text and not
        // replaced by the correlation id. A missing id prints nil, an empty one prints "".
        return QStringLiteral("service(code: %1, correlationID: %2)")
            .arg(quoted(text_), correlationID_ ? quoted(*correlationID_) : QStringLiteral("nil"));
    case Kind::unexpected: return QStringLiteral("unexpected(%1)").arg(quoted(text_));
    case Kind::cancelled: return QStringLiteral("cancelled");
    case Kind::unauthorized: return QStringLiteral("unauthorized");
    case Kind::identityMissing: return QStringLiteral("identityMissing");
    case Kind::sessionUnreadable: return QStringLiteral("sessionUnreadable");
    case Kind::offline: return QStringLiteral("offline");
    case Kind::keyringLocked: return QStringLiteral("keyringLocked");
    case Kind::keyringMissing: return QStringLiteral("keyringMissing");
    }
    return {};
}

}  // namespace orvelle::identity

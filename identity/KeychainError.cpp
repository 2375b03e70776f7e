/*
 * Builds the error's text once, in the constructor, so that what() can return a pointer into a
 * stored string without allocating.
 */
#include "identity/KeychainError.h"

namespace orvelle::identity {

KeychainError::KeychainError(Kind kind, platform::OSStatus status) : kind_(kind), status_(status) {
    what_ = description().toStdString();
}

QString KeychainError::description() const {
    return QStringLiteral("%1(%2)")
        .arg(kind_ == Kind::biometricFailed ? QStringLiteral("biometricFailed") : QStringLiteral("unhandled"))
        .arg(status_);
}

}  // namespace orvelle::identity

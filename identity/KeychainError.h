#pragma once

#include "platform/KeychainBackend.h"

#include <QString>

#include <exception>
#include <string>

namespace orvelle::identity {

// The keychain token store's own failure, with the keychain status.
class KeychainError : public std::exception {
public:
    enum class Kind { biometricFailed, unhandled };

    static KeychainError biometricFailed(platform::OSStatus s) { return KeychainError(Kind::biometricFailed, s); }
    static KeychainError unhandled(platform::OSStatus s) { return KeychainError(Kind::unhandled, s); }

    Kind kind() const { return kind_; }
    platform::OSStatus status() const { return status_; }
    bool operator==(const KeychainError& o) const { return kind_ == o.kind_ && status_ == o.status_; }

    // "unhandled(-25300)"
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    // The status of an existing item that this application may not change.
    static constexpr platform::OSStatus invalidOwnerEdit = -25244;

private:
    KeychainError(Kind kind, platform::OSStatus status);
    Kind kind_;
    platform::OSStatus status_;
    std::string what_;
};

}  // namespace orvelle::identity

#pragma once

#include <QString>

#include <optional>

namespace orvelle::identity {

// The signed-in account as the application sees it.
struct AuthUser {
    QString id;  // never empty
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    bool isGuest = false;

    bool operator==(const AuthUser&) const = default;
};

// The guest rule for a user record without a guest flag: the address ends, case-sensitively, with "@"
// and the domain the identity service gives guest accounts (a build setting).
bool isGuestAddress(const QString& email);
QString guestAddressSuffix();

}  // namespace orvelle::identity

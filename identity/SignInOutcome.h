#pragma once

#include "identity/AuthUser.h"

#include <QUrl>

#include <variant>

namespace orvelle::identity {

// A sign-in step that may end without tokens: signed in, or a login address to finish in a browser.
struct SignInOutcome {
    struct SignedIn {
        AuthUser user;
        bool operator==(const SignedIn&) const = default;
    };
    struct Brokered {
        QUrl url;
        bool operator==(const Brokered&) const = default;
    };
    std::variant<SignedIn, Brokered> value;

    static SignInOutcome signedIn(AuthUser user) { return {SignedIn{std::move(user)}}; }
    static SignInOutcome brokered(QUrl url) { return {Brokered{std::move(url)}}; }
    const AuthUser* user() const {
        auto* s = std::get_if<SignedIn>(&value);
        return s ? &s->user : nullptr;
    }
    bool operator==(const SignInOutcome&) const = default;
};

}  // namespace orvelle::identity

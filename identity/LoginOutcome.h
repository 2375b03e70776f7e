#pragma once

#include <quorrel/Records.h>

#include <cstdint>
#include <string>
#include <variant>

namespace orvelle::identity {

// The identity library's login result as a closed set of cases the repository switches over.
struct LoginOutcome {
    struct Tokens {
        std::string token;
        std::string refreshToken;
        std::int64_t tokenExpirationInstant = 0;
        quorrel::QUORUser user;
    };
    struct Redirect {
        quorrel::QUORRedirectEnvelope envelope;
    };
    std::variant<Tokens, Redirect> value;

    explicit LoginOutcome(const quorrel::QUORLoginResult& result);
};

// How a web-authentication sign-in ends without a code. Only `userCanceled` is seen by the repository;
// the application signs in through the default browser and never starts such a session.
enum class WebAuthError { invalidURL, userCanceled, missingCode, failedToStart };

}  // namespace orvelle::identity

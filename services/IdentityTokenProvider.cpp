/*
 * Adapts an injected read function to the token interface, treating an absent and an empty token
 * alike. Both calls read afresh, as nothing is cached here; refresh also compares the result with
 * the rejected token.
 */
#include "services/IdentityTokenProvider.h"

namespace orvelle::services {

Async<TokenResult> IdentityTokenProvider::token() {
    return read_().map([](std::optional<QString> token) -> TokenResult {
        if (token && !token->isEmpty()) return *token;
        return std::unexpected(TokenError(Failure::noToken));
    });
}

Async<TokenResult> IdentityTokenProvider::refresh(const QString& rejected) {
    // Copied into the continuation so that it needn't touch this object when the reading completes
    // later.
    SessionRejected rejectedSession = onSessionRejected_;
    return read_().map([rejected, rejectedSession](std::optional<QString> token) -> TokenResult {
        const bool present = token && !token->isEmpty();
        if (present && *token != rejected) return *token;
        if (rejectedSession) rejectedSession();
        return std::unexpected(TokenError(present ? Failure::refreshProducedNothingNewer : Failure::noToken));
    });
}

}  // namespace orvelle::services

#pragma once

#include "core/Async.h"
#include "core/TranscriptionTypes.h"

#include <QString>

#include <expected>
#include <variant>

namespace orvelle {

// Why the identity layer could not give a token.
enum class IdentityTokenFailure { noToken, refreshProducedNothingNewer };
// A gateway token actor without a session.
enum class TokenActorError { noSession };
// Why a token source failed: its own reason, or a transport failure of its refresh (cancelled included).
using TokenError = std::variant<IdentityTokenFailure, TokenActorError, TransportError>;
using TokenResult = std::expected<QString, TokenError>;

inline bool isCancellation(const TokenError& e) {
    const auto* t = std::get_if<TransportError>(&e);
    return t && t->kind() == TransportError::Kind::cancelled;
}

// Where bearer tokens come from. Both calls may be made by several requests at once.
class TokenProviding {
public:
    virtual ~TokenProviding() = default;
    // The token to use now.
    virtual Async<TokenResult> token() = 0;
    // A token to try instead of one the service has just rejected.
    virtual Async<TokenResult> refresh(const QString& rejected) = 0;
};

}  // namespace orvelle

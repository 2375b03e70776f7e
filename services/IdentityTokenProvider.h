#pragma once

#include "core/TokenProviding.h"

#include <functional>
#include <optional>

namespace orvelle::services {

// The application's token source: reads the signed-in user's access token from the identity layer. A
// refresh is a second reading; when that gives no token, or the very token just rejected, the session is
// taken as rejected and the application is told (it signs the user out).
class IdentityTokenProvider final : public TokenProviding {
public:
    using Failure = IdentityTokenFailure;
    using Read = std::function<Async<std::optional<QString>>()>;
    using SessionRejected = std::function<void()>;

    IdentityTokenProvider(Read read, SessionRejected onSessionRejected = {})
        : read_(std::move(read)), onSessionRejected_(std::move(onSessionRejected)) {}

    Async<TokenResult> token() override;
    Async<TokenResult> refresh(const QString& rejected) override;

private:
    Read read_;
    SessionRejected onSessionRejected_;
};

}  // namespace orvelle::services

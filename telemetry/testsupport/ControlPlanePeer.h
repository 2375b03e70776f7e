#pragma once

#include "core/TokenProviding.h"
#include "services/AttributionClient.h"
#include "services/ControlPlaneTransport.h"
#include "services/LifecycleFactsClient.h"
#include "testing/EventLoop.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/ManualClock.h"

#include <QNetworkAccessManager>

#include <memory>
#include <optional>

namespace orvelle::testing {

// A token source that always gives the same token.
class FixedTokens final : public TokenProviding {
public:
    Async<TokenResult> token() override { return Async<TokenResult>::ready(QStringLiteral("token-1")); }
    Async<TokenResult> refresh(const QString&) override {
        return Async<TokenResult>::ready(std::unexpected(TokenError(IdentityTokenFailure::noToken)));
    }
};

// A loopback control plane with the clients telemetry uses on it.
struct ControlPlanePeer {
    LoopbackHttpServer server;
    QNetworkAccessManager session;
    std::shared_ptr<FixedTokens> tokens = std::make_shared<FixedTokens>();
    ManualClock clock;  // still: the loopback peer answers long before any timeout

    QUrl base() const { return QUrl(server.baseUrl()); }
    services::ControlPlaneTransport transport() { return services::ControlPlaneTransport(base(), &session, tokens, clock); }
    services::LifecycleFactsClient facts() { return services::LifecycleFactsClient(transport()); }
    services::AttributionClient attribution() { return services::AttributionClient(base(), &session, tokens, clock); }

    QList<HttpRequest> requestsTo(const QString& path) const {
        QList<HttpRequest> out;
        for (const auto& r : server.requests())
            if (r.path == path) out << r;
        return out;
    }
};

// Runs the event loop until the operation resolves.
template <typename T>
std::optional<T> awaitResult(const Async<T>& operation, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::optional<T> value;
    operation.then([&value](T v) { value.emplace(std::move(v)); });
    waitUntil([&] { return value.has_value(); }, timeout);
    return value;
}

}  // namespace orvelle::testing

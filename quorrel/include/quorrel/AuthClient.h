#pragma once

#include "quorrel/AccountApi.h"
#include "quorrel/AdminApi.h"
#include "quorrel/ApiError.h"
#include "quorrel/AuthApi.h"
#include "quorrel/Export.h"
#include "quorrel/Records.h"
#include "quorrel/Transport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorrel {

namespace detail {
class ClientCore;
}

struct QUORAuthClientOptions {
    std::string baseUrl;
    std::optional<std::string> slug;
    std::optional<std::string> clientId;
    std::shared_ptr<QUORTokenStore> tokenStore;
    std::shared_ptr<QUORHttpEngine> engine;  // none: the default engine
    std::int64_t timeoutMs = QUORTransportKt::DEFAULT_TIMEOUT_MS;
    QUOREventCallback onEvent;
    std::optional<QUORTransportHooks> hooks;
    std::optional<QUORTransportObserver> observer;
    std::optional<std::int64_t> proactiveRefreshSkewSeconds;
    std::optional<QUORRetryConfig> retry;
    std::function<std::int64_t()> now;  // none: the wall clock in milliseconds since 1970
    std::shared_ptr<QUORRedirectHandler> redirectHandler;
};

// The host's entry point. Destroying the client cancels what is still running (those completions receive
// a cancellation) and waits for the library's threads.
class QUORREL_EXPORT QUORAuthClient {
public:
    explicit QUORAuthClient(QUORAuthClientOptions options);
    QUORAuthClient(std::string baseUrl, std::optional<std::string> slug, std::optional<std::string> clientId,
                   std::shared_ptr<QUORTokenStore> tokenStore, std::shared_ptr<QUORRedirectHandler> redirectHandler,
                   QUOREventCallback onEvent, std::optional<QUORTransportHooks> hooks,
                   std::optional<QUORTransportObserver> observer);
    ~QUORAuthClient();
    QUORAuthClient(const QUORAuthClient&) = delete;
    QUORAuthClient& operator=(const QUORAuthClient&) = delete;

    QUORAuthApi& auth();
    QUORAccountApi& account();
    QUORTransport& transport();
    QUORCapabilities capabilities() const;
    void serverCapabilities(QUORCallOptions opts, QUORCompletion<QUORServerInfo> completion);
    QUORAdminApi admin(std::string slug);
    QUORAdminApi tenantAdmin(std::string tenant);

    // The default clock: the wall clock in milliseconds since 1970, saturating.
    static std::int64_t epochMillis();

private:
    std::shared_ptr<detail::ClientCore> core_;
};

}  // namespace quorrel

#pragma once

#include "quorrel/ApiError.h"
#include "quorrel/Export.h"
#include "quorrel/Records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorrel {

namespace detail {
class TransportCore;
}

// Package constants.
struct QUORREL_EXPORT QUORTransportKt {
    static constexpr std::string_view CORRELATION_HEADER = "X-Correlation-Id";
    static constexpr std::int64_t DEFAULT_TIMEOUT_MS = 30000;
};

// ---- events -------------------------------------------------------------------------------------------

struct QUORREL_EXPORT QUORAuthEventTokenRefresh {
    static const QUORAuthEventTokenRefresh& shared();
    bool operator==(const QUORAuthEventTokenRefresh&) const = default;
    std::string toString() const;
};

struct QUORREL_EXPORT QUORAuthEventLogout {
    static const QUORAuthEventLogout& shared();
    bool operator==(const QUORAuthEventLogout&) const = default;
    std::string toString() const;
};

struct QUORREL_EXPORT QUORAuthEventAuthError {
    std::shared_ptr<QUORApiError> error;
    bool operator==(const QUORAuthEventAuthError&) const = default;
    std::string toString() const;
};

using QUORAuthEvent = std::variant<QUORAuthEventTokenRefresh, QUORAuthEventLogout, QUORAuthEventAuthError>;
QUORREL_EXPORT std::string toString(const QUORAuthEvent& event);

// Called synchronously on whatever library thread runs the operation.
using QUOREventCallback = std::function<void(const QUORAuthEvent&)>;

// ---- callbacks around each exchange -------------------------------------------------------------------

// Suspending callbacks: the exchange waits until the host completes them (on any thread).
struct QUORTransportHooks {
    std::function<void(const QUORRequestCtx&, QUORHostCompletion<void>)> onRequest;
    std::function<void(const QUORResponseCtx&, QUORHostCompletion<void>)> onResponse;
};

// Plain callbacks, called synchronously.
struct QUORTransportObserver {
    std::function<void(const QUORRequestCtx&)> onRequest;
    std::function<void(const QUORResponseCtx&)> onResponse;
};

// ---- host-implemented interfaces ----------------------------------------------------------------------

// Where the tokens live. Completions may be called on any thread, synchronously or later, exactly once;
// get must see the last completed set. Calls may overlap from several library threads.
class QUORREL_EXPORT QUORTokenStore {
public:
    virtual ~QUORTokenStore();
    virtual void get(QUORHostCompletion<std::optional<QUORStoredTokens>> completion) = 0;
    virtual void set(std::optional<QUORStoredTokens> tokens, QUORHostCompletion<void> completion) = 0;
    virtual bool secure() const = 0;
};

// The library's own in-memory store: one record, replaced atomically; not secure.
class QUORREL_EXPORT QUORMemoryTokenStore final : public QUORTokenStore {
public:
    QUORMemoryTokenStore();
    ~QUORMemoryTokenStore() override;
    void get(QUORHostCompletion<std::optional<QUORStoredTokens>> completion) override;
    void set(std::optional<QUORStoredTokens> tokens, QUORHostCompletion<void> completion) override;
    bool secure() const override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The host's interactive sign-in page: opens `url`, waits for the navigation to `redirectUri` and
// completes with its "code" and "state", or with the host's error when the user cancels.
class QUORREL_EXPORT QUORRedirectHandler {
public:
    virtual ~QUORRedirectHandler();
    virtual void authorize(std::string url, std::string redirectUri,
                           QUORHostCompletion<QUORAuthorizeResult> completion) = 0;
};

// ---- HTTP engine --------------------------------------------------------------------------------------

struct QUORHttpRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::int64_t timeoutMs = 0;  // <= 0: no per-request time-out
};

struct QUORHttpResponse {
    std::int32_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct QUORHttpFailure {
    enum class Kind { Timeout, Network, Cancelled };
    Kind kind = Kind::Network;
    std::string message;
};

// The network back end. Error statuses are answers and the time-out covers the whole exchange. Redirects
// are followed within the origin; only a request without a body leaves it, and then without the
// "Authorization" header; none goes from https to http. A redirect not followed is the answer.
class QUORREL_EXPORT QUORHttpEngine {
public:
    virtual ~QUORHttpEngine();
    virtual void send(QUORHttpRequest request,
                      std::function<void(std::expected<QUORHttpResponse, QUORHttpFailure>)> completion) = 0;

    // The default engine: libcurl on a thread of its own.
    static std::shared_ptr<QUORHttpEngine> createDefault();
};

// ---- the transport ------------------------------------------------------------------------------------

using QUORQuery = std::vector<std::pair<std::string, std::optional<std::string>>>;
using QUORHeaders = std::vector<std::pair<std::string, std::string>>;

// The one path to the identity service. JSON crosses as compact JSON text.
class QUORREL_EXPORT QUORTransport {
public:
    QUORTransport(std::string baseUrl, std::shared_ptr<QUORTokenStore> tokenStore,
                  std::shared_ptr<QUORHttpEngine> engine, std::int64_t defaultTimeoutMs,
                  std::optional<QUORTransportHooks> hooks, std::optional<QUORTransportObserver> observer,
                  QUOREventCallback onEvent, std::optional<std::int64_t> proactiveRefreshSkewSeconds,
                  std::optional<QUORRetryConfig> retry, std::function<std::int64_t()> now);
    QUORREL_INTERNAL explicit QUORTransport(std::shared_ptr<detail::TransportCore> core);
    ~QUORTransport();
    QUORTransport(const QUORTransport&) = delete;
    QUORTransport& operator=(const QUORTransport&) = delete;

    // Completes with the answer's JSON text, or none for an empty body or a 204.
    void request(std::string path, std::string method, std::optional<std::string> bodyJson, QUORQuery query,
                 bool auth, QUORHeaders callHeaders, std::optional<std::int64_t> timeoutMs,
                 QUORCompletion<std::optional<std::string>> completion);
    void notify(const QUORAuthEvent& event);
    std::int64_t nowMs() const;
    std::shared_ptr<QUORTokenStore> tokenStore() const;

    // The refresh hook: completes with true when new tokens were stored.
    void setOnUnauthorized(std::function<void(QUORHostCompletion<bool>)> hook);
    std::shared_ptr<QUORApiError> lastRefreshError() const;
    void setLastRefreshError(std::shared_ptr<QUORApiError> error);

private:
    std::shared_ptr<detail::TransportCore> core_;
    bool ownsRuntime_ = false;
};

}  // namespace quorrel

#pragma once

#include "Json.h"
#include "Runtime.h"
#include "quorrel/Transport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorrel::detail {

struct TransportConfig {
    std::string baseUrl;
    std::shared_ptr<QUORTokenStore> tokenStore;
    std::shared_ptr<QUORHttpEngine> engine;
    std::int64_t defaultTimeoutMs = QUORTransportKt::DEFAULT_TIMEOUT_MS;
    std::optional<QUORTransportHooks> hooks;
    std::optional<QUORTransportObserver> observer;
    QUOREventCallback onEvent;
    std::optional<std::int64_t> proactiveRefreshSkewSeconds;
    std::optional<QUORRetryConfig> retry;
    std::function<std::int64_t()> now;
};

// The transport's working part. Every member runs on the calling library thread and blocks until done.
class TransportCore {
public:
    TransportCore(TransportConfig config, std::shared_ptr<Runtime> runtime);

    // The parsed answer (none for no body or a 204). `raw` receives the body text when given.
    std::optional<Json> request(const std::string& path, const std::string& method, const std::optional<Json>& body,
                                const QUORQuery& query, bool auth, const QUORHeaders& callHeaders,
                                std::optional<std::int64_t> timeoutMs, std::string* raw = nullptr);
    void notify(const QUORAuthEvent& event);
    std::int64_t nowMs() const;

    std::optional<QUORStoredTokens> readTokens();
    void writeTokens(std::optional<QUORStoredTokens> tokens);
    const std::shared_ptr<QUORTokenStore>& tokenStore() const { return config_.tokenStore; }
    const std::shared_ptr<Runtime>& runtime() const { return runtime_; }

    // Bumped by every sign-in, sign-out and account deletion: a refresh that started in an older session
    // must not write its tokens back.
    std::uint64_t sessionEpoch() const { return sessionEpoch_.load(); }
    std::uint64_t bumpSessionEpoch() { return ++sessionEpoch_; }

    // The refresh hook: true when new tokens were stored. It gets the access token the caller found wanting
    // (none when it sent none): when the store already holds another one, that one is the refreshed token.
    using RefreshHook = std::function<bool(const std::optional<std::string>& staleToken)>;
    void setOnUnauthorized(RefreshHook hook);
    std::shared_ptr<QUORApiError> lastRefreshError() const;
    void setLastRefreshError(std::shared_ptr<QUORApiError> error);

    // The wait before repeat number `attempt` (from 0): baseDelayMs doubled per attempt, saturating.
    static std::int64_t retryDelayMs(std::int64_t baseDelayMs, int attempt);
    static std::string randomUuid();
    // The base address with every trailing "/" removed.
    static std::string trimBase(std::string baseUrl);
    static std::string buildUrl(const std::string& base, const std::string& path, const QUORQuery& query);

private:
    std::optional<Json> exec(const std::string& path, const std::string& method, const std::optional<Json>& body,
                             const QUORQuery& query, bool auth, const QUORHeaders& callHeaders,
                             std::optional<std::int64_t> timeoutMs, bool allowRefresh, bool& refreshAttempted,
                             std::string* raw);
    RefreshHook onUnauthorized() const;

    TransportConfig config_;
    std::shared_ptr<Runtime> runtime_;
    mutable std::mutex mutex_;
    RefreshHook onUnauthorized_;
    std::shared_ptr<QUORApiError> lastRefreshError_;
    std::atomic<std::uint64_t> sessionEpoch_{0};
};

// A path parameter as one percent-encoded segment, after "/". Throws ArgumentError for an empty value and
// for "." and "..", which would name another path once the address is resolved.
std::string segment(std::string_view argument, std::string_view value);

}  // namespace quorrel::detail

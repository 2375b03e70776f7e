/*
 * Carries out one HTTP request from URL to parsed answer, blocking the library thread at each step
 * that waits. request is the outer loop that repeats failed reads after a growing pause, and exec
 * is a single attempt: headers, early token refresh, hooks, sending, then the handling of a 401.
 * The refreshAttempted flag passes between the two, so that a refresh tried in one attempt is not
 * tried again in the next. The refresh hook and the last refresh error are shared between threads
 * under mutex_.
 */
#include "TransportCore.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <random>
#include <stdexcept>

namespace quorrel::detail {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The parameters are unsigned char because std::tolower is undefined for negative char values.
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Puts a header into the ordered map: an entry of exactly that name is replaced in place.
void putHeader(QUORHeaders& headers, const std::string& name, const std::string& value) {
    for (auto& [key, existing] : headers) {
        if (key == name) {
            existing = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::optional<std::string> findHeader(const QUORHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

bool retryable(const ApiErrorPtr& error) {
    // Timeouts and network failures are raised with status 0, so they have to be recognised by
    // their code.
    return error->status() == 429 || error->status() >= 500 || error->code() == QUORApiErrorCompanion::TIMEOUT ||
           error->code() == QUORApiErrorCompanion::NETWORK;
}

}  // namespace

TransportCore::TransportCore(TransportConfig config, std::shared_ptr<Runtime> runtime)
    : config_(std::move(config)), runtime_(std::move(runtime)) {
    config_.baseUrl = trimBase(std::move(config_.baseUrl));
}

std::string TransportCore::trimBase(std::string baseUrl) {
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
    return baseUrl;
}

std::string TransportCore::randomUuid() {
    // One engine per thread, seeded on its first use, so generating an id needs no lock.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t v = engine();
        for (int j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(v >> (8 * j));
    }
    // Sets the UUID version 4 in the high half of byte 6 and the variant in the top two bits of
    // byte 8: 0xA7 becomes 0x47, and 0xFF becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

std::int64_t TransportCore::retryDelayMs(std::int64_t baseDelayMs, int attempt) {
    if (baseDelayMs <= 0) return 0;
    // INT64_MAX >> attempt is the largest base that can be shifted without overflow, and the bound
    // of 62 keeps the shift itself in range. A base of 200 at attempt 3 gives 1600.
    if (attempt >= 62 || baseDelayMs > (INT64_MAX >> attempt)) return INT64_MAX;
    return baseDelayMs << attempt;
}

std::string TransportCore::buildUrl(const std::string& base, const std::string& path, const QUORQuery& query) {
    std::string url = base + path;
    CURLU* parsed = curl_url();
    // The parser serves only as a check; the URL is sent as it was joined, not in a form rewritten
    // by curl.
    CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
    curl_url_cleanup(parsed);
    if (code != CURLUE_OK) throw std::invalid_argument("Invalid URL: " + url + " (" + curl_url_strerror(code) + ")");
    // A path may already carry a query: "/a?x=1" with y=2 continues as "/a?x=1&y=2". Entries
    // without a value are left out.
    bool hasQuery = url.find('?') != std::string::npos;
    for (const auto& [name, value] : query) {
        if (!value) continue;
        url += hasQuery ? '&' : '?';
        hasQuery = true;
        url += percentEncode(name) + "=" + percentEncode(*value);
    }
    return url;
}

std::string segment(std::string_view argument, std::string_view value) {
    if (value.empty() || value == "." || value == "..")
        throw ArgumentError(std::string(argument) + " must not be empty, \".\" or \"..\": it is sent as one path segment");
    return "/" + percentEncode(value);
}

std::int64_t TransportCore::nowMs() const { return config_.now(); }

void TransportCore::notify(const QUORAuthEvent& event) {
    if (!config_.onEvent) return;
    try {
        config_.onEvent(event);
    } catch (...) {
        // The wrapper lets the host's own exception travel through the library unchanged.
        throw HostFailure{std::current_exception()};
    }
}

std::optional<QUORStoredTokens> TransportCore::readTokens() {
    // Blocks until the host's store calls done; a store that throws or reports an error surfaces
    // as HostFailure.
    return awaitHost<std::optional<QUORStoredTokens>>(runtime_, [&](auto done) { config_.tokenStore->get(done); });
}

void TransportCore::writeTokens(std::optional<QUORStoredTokens> tokens) {
    awaitHostVoid(runtime_, [&](auto done) { config_.tokenStore->set(std::move(tokens), done); });
}

void TransportCore::setOnUnauthorized(RefreshHook hook) {
    std::lock_guard lock(mutex_);
    onUnauthorized_ = std::move(hook);
}

TransportCore::RefreshHook TransportCore::onUnauthorized() const {
    std::lock_guard lock(mutex_);
    // Returns a copy so that the hook runs without mutex_ held; a hook that records a refresh
    // error would otherwise deadlock.
    return onUnauthorized_;
}

std::shared_ptr<QUORApiError> TransportCore::lastRefreshError() const {
    std::lock_guard lock(mutex_);
    return lastRefreshError_;
}

void TransportCore::setLastRefreshError(std::shared_ptr<QUORApiError> error) {
    std::lock_guard lock(mutex_);
    lastRefreshError_ = std::move(error);
}

std::optional<Json> TransportCore::request(const std::string& path, const std::string& method,
                                           const std::optional<Json>& body, const QUORQuery& query, bool auth,
                                           const QUORHeaders& callHeaders, std::optional<std::int64_t> timeoutMs,
                                           std::string* raw) {
    std::string upper = method;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Other methods may change something on the server, and a lost answer does not show whether
    // they did, so they are not repeated.
    bool isRetryable = upper == "GET" || upper == "HEAD";
    int repeats = (config_.retry && isRetryable) ? std::max(0, config_.retry->maxRetries) : 0;
    bool refreshAttempted = false;
    for (int attempt = 0;; ++attempt) {
        try {
            return exec(path, upper, body, query, auth, callHeaders, timeoutMs, !refreshAttempted, refreshAttempted,
                        raw);
        } catch (const ApiErrorPtr& error) {
            // With maxRetries 2, attempts 0 and 1 pause and repeat while attempt 2 rethrows,
            // making three tries. Getting past this line implies repeats above 0, so config_.retry
            // is set below.
            if (!retryable(error) || attempt >= repeats) throw;
            std::int64_t wait = retryDelayMs(config_.retry->baseDelayMs, attempt);
            runtime_->sleepFor(std::chrono::milliseconds(wait));
        }
    }
}

std::optional<Json> TransportCore::exec(const std::string& path, const std::string& method,
                                        const std::optional<Json>& body, const QUORQuery& query, bool auth,
                                        const QUORHeaders& callHeaders, std::optional<std::int64_t> timeoutMs,
                                        bool allowRefresh, bool& refreshAttempted, std::string* raw) {
    const std::string url = buildUrl(config_.baseUrl, path, query);

    QUORHeaders headers{{"Accept", "application/json"}};
    // Applied after the default, so a caller's "Accept" replaces it.
    for (const auto& [name, value] : callHeaders) putHeader(headers, name, value);
    std::string correlationId;
    if (auto given = findHeader(headers, QUORTransportKt::CORRELATION_HEADER)) {
        correlationId = *given;
    } else {
        correlationId = randomUuid();
        putHeader(headers, std::string(QUORTransportKt::CORRELATION_HEADER), correlationId);
    }

    // One copy serves the whole attempt, even if the hook is replaced meanwhile.
    auto hook = onUnauthorized();
    bool refreshedAhead = false;
    if (auth && allowRefresh && config_.proactiveRefreshSkewSeconds && hook) {
        auto stored = readTokens();
        // An expiration of zero or less takes no part in the early refresh.
        if (stored && stored->tokenExpirationInstant > 0) {
            // Both sides saturate: the comparison must not overflow for extreme values.
            std::int64_t remaining;
            if (__builtin_sub_overflow(stored->tokenExpirationInstant, nowMs(), &remaining)) remaining = INT64_MIN;
            std::int64_t skewMs;
            if (__builtin_mul_overflow(*config_.proactiveRefreshSkewSeconds, std::int64_t(1000), &skewMs))
                skewMs = *config_.proactiveRefreshSkewSeconds > 0 ? INT64_MAX : INT64_MIN;
            // With a skew of 60 seconds the limit is 60000 ms: a token with 45000 ms left is
            // refreshed now, one with 90000 ms is not.
            if (remaining <= skewMs) {
                // Set before the call, so that a hook that throws still counts as the one refresh
                // when request repeats the attempt.
                refreshAttempted = true;
                refreshedAhead = true;
                // The result is not needed, because the store is read again below and whatever
                // token it then holds is sent.
                hook(stored->token);
            }
        }
    }

    std::optional<std::string> tokenSent;
    if (auth) {
        if (auto stored = readTokens()) {
            putHeader(headers, "Authorization", "Bearer " + stored->token);
            // Kept to tell, after a 401, whether the store has changed since.
            tokenSent = stored->token;
        }
    }

    QUORRequestCtx requestCtx{url, method, correlationId};
    if (config_.hooks && config_.hooks->onRequest)
        awaitHostVoid(runtime_, [&](auto done) { config_.hooks->onRequest(requestCtx, done); });
    if (config_.observer && config_.observer->onRequest) {
        try {
            config_.observer->onRequest(requestCtx);
        } catch (...) {
            throw HostFailure{std::current_exception()};
        }
    }

    const std::int64_t timeout = timeoutMs.value_or(config_.defaultTimeoutMs);
    QUORHttpRequest httpRequest{method, url, headers, body ? std::optional(dump(*body)) : std::nullopt, timeout};
    using Outcome = std::expected<QUORHttpResponse, QUORHttpFailure>;
    auto pending = std::make_shared<Pending<Outcome>>(runtime_);
    // The callback shares ownership of pending, so an answer that arrives after a cancelled wait
    // still has a valid place to go.
    config_.engine->send(std::move(httpRequest), [pending](Outcome outcome) { pending->resolve(std::move(outcome)); });
    Outcome outcome = pending->wait();
    if (!outcome) {
        const auto& failure = outcome.error();
        if (failure.kind == QUORHttpFailure::Kind::Cancelled) throw Cancelled{};
        if (failure.kind == QUORHttpFailure::Kind::Timeout)
            throwApi(std::string(QUORApiErrorCompanion::TIMEOUT),
                     "Request timed out after " + std::to_string(timeout) + "ms", 0);
        throwApi(std::string(QUORApiErrorCompanion::NETWORK),
                 failure.message.empty() ? "Network request failed" : failure.message, 0);
    }
    QUORHttpResponse& response = *outcome;

    // An id returned by the server takes precedence over the one sent.
    std::string answerId = findHeader(response.headers, QUORTransportKt::CORRELATION_HEADER).value_or(correlationId);
    QUORResponseCtx responseCtx{url, method, response.status, answerId};
    if (config_.hooks && config_.hooks->onResponse)
        awaitHostVoid(runtime_, [&](auto done) { config_.hooks->onResponse(responseCtx, done); });
    if (config_.observer && config_.observer->onResponse) {
        try {
            config_.observer->onResponse(responseCtx);
        } catch (...) {
            throw HostFailure{std::current_exception()};
        }
    }

    if (response.status == 401 && auth && allowRefresh && !refreshedAhead && hook) {
        auto stored = readTokens();
        // If token A was sent and the store now holds B, someone else has already refreshed, and
        // the request is repeated with B without calling the hook.
        bool replacedMeanwhile = stored && (!tokenSent || stored->token != *tokenSent);
        bool repeat = replacedMeanwhile;
        if (!replacedMeanwhile) {
            refreshAttempted = true;
            repeat = hook(tokenSent);
        }
        // Passing false for allowRefresh limits this to one repeat: a second 401 falls through to
        // the error below. The repeat starts from the caller's original headers and reads the
        // token afresh.
        if (repeat) return exec(path, method, body, query, auth, callHeaders, timeoutMs, false, refreshAttempted, raw);
    }

    if (response.status == 204) return std::nullopt;
    if (raw) *raw = response.body;
    // Parsed before the status is judged, since an error answer's body also goes into the error
    // object.
    std::optional<Json> value = parseBody(response.body);
    if (response.status >= 200 && response.status <= 299) return value;

    auto error = apiErrorFrom(response.status, answerId, value);
    if (response.status == 401 && auth) {
        if (auto refreshError = lastRefreshError()) error->setRefreshError(refreshError);
        // The event goes out before the error is thrown; if the host's callback throws, its
        // HostFailure takes the place of this error.
        notify(QUORAuthEventAuthError{error});
    }
    throw error;
}

}  // namespace quorrel::detail

/*
 * Assembles a client from its options and hands out its parts. ClientCore creates one runtime, a
 * transport on top of it and an AuthCore on top of that, then connects them so that a 401 in the
 * transport triggers a token refresh in the AuthCore. QUORAuthClient owns that core, exposes its
 * APIs by reference and builds admin handles on the same transport.
 */
#include "ClientCore.h"
#include "Decode.h"

#include <chrono>
#include <climits>
#include <cmath>

namespace quorrel {

using namespace detail;

namespace detail {

// Members are initialized in the order the class declares them, and that order matters: AuthCore
// copies o.redirectHandler before the redirectHandler member moves it away. A null engine or clock
// is replaced by the default.
ClientCore::ClientCore(QUORAuthClientOptions o)
    : runtime(std::make_shared<Runtime>()),
      transportCore(std::make_shared<TransportCore>(
          TransportConfig{std::move(o.baseUrl), std::move(o.tokenStore),
                          o.engine ? std::move(o.engine) : QUORHttpEngine::createDefault(), o.timeoutMs,
                          std::move(o.hooks), std::move(o.observer), std::move(o.onEvent),
                          o.proactiveRefreshSkewSeconds, o.retry,
                          o.now ? std::move(o.now) : std::function<std::int64_t()>(&QUORAuthClient::epochMillis)},
          runtime)),
      authCore(std::make_shared<AuthCore>(transportCore, std::move(o.slug), std::move(o.clientId), o.redirectHandler)),
      redirectHandler(std::move(o.redirectHandler)),
      transport(transportCore),
      auth(authCore),
      account(transportCore) {
    // A 401 on an authenticated request runs the single-flight refresh once.
    std::weak_ptr<AuthCore> weakAuth = authCore;
    // The handler is stored in this same transport, so capturing a shared_ptr to it, or to the
    // AuthCore that holds it, would form a cycle and neither would be freed.
    TransportCore* t = transportCore.get();
    transportCore->setOnUnauthorized([weakAuth, t](const std::optional<std::string>& staleToken) -> bool {
        auto authCore = weakAuth.lock();
        if (!authCore) return false;
        try {
            authCore->refresh(QUORCallOptions{}, staleToken);
            t->setLastRefreshError(nullptr);
            return true;
        } catch (const Cancelled&) {
            // Passed on so that a cancelled call ends as cancelled and is not taken for a failed
            // refresh.
            throw;
        } catch (const ApiErrorPtr& error) {
            t->setLastRefreshError(error);
            return false;
        } catch (...) {
            // Clears any earlier API error, which would otherwise be reported as the cause of this
            // failure.
            t->setLastRefreshError(nullptr);
            return false;
        }
    });
}

ClientCore::~ClientCore() {
    runtime->shutdown();
    transportCore->setOnUnauthorized(nullptr);
}

}  // namespace detail

std::int64_t QUORAuthClient::epochMillis() {
    using namespace std::chrono;
    double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    // Drops the fraction toward zero: 1.9996 s is 1999.6 ms and gives 1999.
    double ms = std::trunc(seconds * 1000.0);
    if (std::isnan(ms)) return 0;
    // The constant is 2^63, one more than INT64_MAX. Casting a double that large would be
    // undefined behavior, so it is clamped first.
    if (ms >= 9.2233720368547758e18) return INT64_MAX;
    if (ms <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(ms);
}

QUORAuthClient::QUORAuthClient(QUORAuthClientOptions options)
    : core_(std::make_shared<ClientCore>(std::move(options))) {}

// The options are filled by position, so reordering the fields of QUORAuthClientOptions means
// reordering this list. The two nullptr entries select the default engine and epochMillis().
QUORAuthClient::QUORAuthClient(std::string baseUrl, std::optional<std::string> slug, std::optional<std::string> clientId,
                               std::shared_ptr<QUORTokenStore> tokenStore,
                               std::shared_ptr<QUORRedirectHandler> redirectHandler, QUOREventCallback onEvent,
                               std::optional<QUORTransportHooks> hooks, std::optional<QUORTransportObserver> observer)
    : QUORAuthClient(QUORAuthClientOptions{std::move(baseUrl), std::move(slug), std::move(clientId),
                                           std::move(tokenStore), nullptr, QUORTransportKt::DEFAULT_TIMEOUT_MS,
                                           std::move(onEvent), std::move(hooks), std::move(observer), std::nullopt,
                                           std::nullopt, nullptr, std::move(redirectHandler)}) {}

// Shuts down explicitly instead of waiting for the last owner of core_. ~ClientCore() does it
// again, so shutdown() has to tolerate a second call.
QUORAuthClient::~QUORAuthClient() { core_->runtime->shutdown(); }

QUORAuthApi& QUORAuthClient::auth() { return core_->auth; }
QUORAccountApi& QUORAuthClient::account() { return core_->account; }
QUORTransport& QUORAuthClient::transport() { return core_->transport; }

QUORCapabilities QUORAuthClient::capabilities() const {
    return QUORCapabilities{core_->transportCore->tokenStore()->secure(), core_->redirectHandler != nullptr};
}

void QUORAuthClient::serverCapabilities(QUORCallOptions opts, QUORCompletion<QUORServerInfo> completion) {
    launch<QUORServerInfo>(core_->runtime, std::move(completion), [t = core_->transportCore, opts] {
        auto answer = t->request("/api/public/version", "GET", std::nullopt, {}, false, {}, opts.timeoutMs);
        // Sent without authentication, so it works before sign-in. No body, or one that is not an
        // object, gives a default QUORServerInfo and no error.
        if (answer && answer->is_object()) return decodeServerInfo(*answer);
        return QUORServerInfo{};
    });
}

namespace {
// A handle is always made; a base path that could not be built refuses each of its calls instead.
QUORAdminApi adminHandle(std::shared_ptr<TransportCore> core, const std::string& prefix, const char* argument,
                         const std::string& value, const std::string& suffix) {
    try {
        return QUORAdminApi(std::move(core), prefix + segment(argument, value) + suffix);
    } catch (const ArgumentError& refusal) {
        // The encoded path merely fills the handle. The refusal text is what counts, since
        // refuseIfBadBase() throws it before the path is requested.
        return QUORAdminApi(std::move(core), prefix + "/" + percentEncode(value) + suffix, refusal.what());
    }
}
}  // namespace

QUORAdminApi QUORAuthClient::admin(std::string slug) {
    return adminHandle(core_->transportCore, "/api/admin/realms", "slug", slug, "");
}

// The tenant sits in the middle of the path: "acme" gives /t/acme/api/admin, while admin("acme")
// gives /api/admin/realms/acme. User calls then append /users to either.
QUORAdminApi QUORAuthClient::tenantAdmin(std::string tenant) {
    return adminHandle(core_->transportCore, "/t", "tenant", tenant, "/api/admin");
}

}  // namespace quorrel

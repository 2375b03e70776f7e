/*
 * Puts the host-facing transport in front of a shared TransportCore. A request is launched on a
 * library thread, where JSON text is parsed, the core does the blocking work, and the answer is
 * turned back into text for the completion. Failures the host itself caused are unwrapped or
 * wrapped here, so that internal exception types stay inside the library.
 */
#include "TransportCore.h"
#include "quorrel/AuthClient.h"

namespace quorrel {

using namespace detail;

// Fills in what the host left out: a null engine becomes the default engine and an empty clock
// becomes epochMillis. The runtime is created here too, so this transport is marked as its owner.
QUORTransport::QUORTransport(std::string baseUrl, std::shared_ptr<QUORTokenStore> tokenStore,
                             std::shared_ptr<QUORHttpEngine> engine, std::int64_t defaultTimeoutMs,
                             std::optional<QUORTransportHooks> hooks, std::optional<QUORTransportObserver> observer,
                             QUOREventCallback onEvent, std::optional<std::int64_t> proactiveRefreshSkewSeconds,
                             std::optional<QUORRetryConfig> retry, std::function<std::int64_t()> now)
    : core_(std::make_shared<TransportCore>(
          TransportConfig{std::move(baseUrl), std::move(tokenStore),
                          engine ? std::move(engine) : QUORHttpEngine::createDefault(), defaultTimeoutMs,
                          std::move(hooks), std::move(observer), std::move(onEvent), proactiveRefreshSkewSeconds,
                          retry, now ? std::move(now) : std::function<std::int64_t()>(&QUORAuthClient::epochMillis)},
          std::make_shared<Runtime>())),
      ownsRuntime_(true) {}

QUORTransport::QUORTransport(std::shared_ptr<TransportCore> core) : core_(std::move(core)) {}

QUORTransport::~QUORTransport() {
    // A runtime shared through an existing core may still serve others, so it is shut down only by
    // its owner.
    if (ownsRuntime_) core_->runtime()->shutdown();
}

void QUORTransport::request(std::string path, std::string method, std::optional<std::string> bodyJson, QUORQuery query,
                            bool auth, QUORHeaders callHeaders, std::optional<std::int64_t> timeoutMs,
                            QUORCompletion<std::optional<std::string>> completion) {
    // Everything is captured by value, and the core by shared pointer, so the operation does not
    // depend on the caller's arguments or on this transport staying alive.
    launch<std::optional<std::string>>(core_->runtime(), std::move(completion), [=, c = core_] {
        std::optional<Json> body;
        // Parsing inside the body means that malformed JSON reaches the completion as an error
        // instead of being thrown at the caller.
        if (bodyJson) body = parseStrict(*bodyJson);
        auto answer = c->request(path, method, body, query, auth, callHeaders, timeoutMs);
        return answer ? std::optional<std::string>(dump(*answer)) : std::nullopt;
    });
}

void QUORTransport::notify(const QUORAuthEvent& event) {
    try {
        core_->notify(event);
    } catch (const HostFailure& failure) {
        std::rethrow_exception(failure.error);
    }
}

std::int64_t QUORTransport::nowMs() const { return core_->nowMs(); }
std::shared_ptr<QUORTokenStore> QUORTransport::tokenStore() const { return core_->tokenStore(); }

void QUORTransport::setOnUnauthorized(std::function<void(QUORHostCompletion<bool>)> hook) {
    if (!hook) {
        // Wrapping an empty function in the lambda below would make it look set, and the core
        // decides by that whether a refresh is possible.
        core_->setOnUnauthorized(nullptr);
        return;
    }
    // The weak reference keeps a stored hook from prolonging the runtime's life; a call after the
    // runtime is gone ends as Cancelled.
    std::weak_ptr<Runtime> runtime = core_->runtime();
    core_->setOnUnauthorized([runtime, hook = std::move(hook)](const std::optional<std::string>&) {
        auto rt = runtime.lock();
        if (!rt) throw Cancelled{};
        return awaitHost<bool>(rt, [&](auto done) { hook(done); });
    });
}

std::shared_ptr<QUORApiError> QUORTransport::lastRefreshError() const { return core_->lastRefreshError(); }
void QUORTransport::setLastRefreshError(std::shared_ptr<QUORApiError> error) {
    core_->setLastRefreshError(std::move(error));
}

}  // namespace quorrel

/*
 * Holds the tokens in memory behind a mutex, and gives the auth events their shared instances and
 * text forms. Both store operations finish before they return, calling the completion on the
 * caller's own thread.
 */
#include "quorrel/Transport.h"

#include <mutex>

namespace quorrel {

QUORTokenStore::~QUORTokenStore() = default;
QUORRedirectHandler::~QUORRedirectHandler() = default;
QUORHttpEngine::~QUORHttpEngine() = default;

struct QUORMemoryTokenStore::State {
    std::mutex mutex;
    std::optional<QUORStoredTokens> tokens;
};

QUORMemoryTokenStore::QUORMemoryTokenStore() : state_(std::make_unique<State>()) {}
// Defined here, where State is a complete type, because the unique_ptr needs that to delete it.
QUORMemoryTokenStore::~QUORMemoryTokenStore() = default;

void QUORMemoryTokenStore::get(QUORHostCompletion<std::optional<QUORStoredTokens>> completion) {
    std::optional<QUORStoredTokens> copy;
    {
        std::lock_guard lock(state_->mutex);
        copy = state_->tokens;
    }
    // Called after the lock is released, so a completion may call get or set again without
    // deadlocking on the non-recursive mutex.
    completion(std::move(copy));
}

void QUORMemoryTokenStore::set(std::optional<QUORStoredTokens> tokens, QUORHostCompletion<void> completion) {
    {
        std::lock_guard lock(state_->mutex);
        // An empty optional clears the store.
        state_->tokens = std::move(tokens);
    }
    completion({});
}

bool QUORMemoryTokenStore::secure() const { return false; }

// ---- events -------------------------------------------------------------------------------------------

const QUORAuthEventTokenRefresh& QUORAuthEventTokenRefresh::shared() {
    // A function-local static is built once, on first use, even when several threads arrive
    // together.
    static const QUORAuthEventTokenRefresh instance;
    return instance;
}
std::string QUORAuthEventTokenRefresh::toString() const { return "TokenRefresh"; }

const QUORAuthEventLogout& QUORAuthEventLogout::shared() {
    static const QUORAuthEventLogout instance;
    return instance;
}
std::string QUORAuthEventLogout::toString() const { return "Logout"; }

std::string QUORAuthEventAuthError::toString() const {
    return "AuthError(error=" + (error ? error->toString() : std::string("null")) + ")";
}

std::string toString(const QUORAuthEvent& event) {
    return std::visit([](const auto& e) { return e.toString(); }, event);
}

}  // namespace quorrel

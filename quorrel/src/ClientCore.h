#pragma once

#include "AuthCore.h"
#include "Runtime.h"
#include "TransportCore.h"
#include "quorrel/AuthClient.h"

#include <memory>

namespace quorrel::detail {

// What a client owns; the public objects hold the cores they need.
class ClientCore {
public:
    explicit ClientCore(QUORAuthClientOptions options);
    ~ClientCore();

    std::shared_ptr<Runtime> runtime;
    std::shared_ptr<TransportCore> transportCore;
    std::shared_ptr<AuthCore> authCore;
    std::shared_ptr<QUORRedirectHandler> redirectHandler;
    QUORTransport transport;
    QUORAuthApi auth;
    QUORAccountApi account;
};

// Runs a check on the caller's thread; when it throws, the completion receives the refusal at once.
template <class T, class Check>
bool checkNow(const QUORCompletion<T>& completion, Check&& check) {
    try {
        check();
        return true;
    } catch (...) {
        refuseNow(completion, std::current_exception());
        return false;
    }
}

}  // namespace quorrel::detail

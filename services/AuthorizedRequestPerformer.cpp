/*
 * Performs one bearer-authorized HTTP request as a chain: get a token, send the request, and on an
 * expired-token answer refresh the token and send again. perform() drives the chain, attempt()
 * makes one send and records what came back as an Attempt, and finish() turns the last Attempt
 * into the body or a TransportError. Cancellation is checked when a token arrives and before a
 * refresh, so a cancelled call starts no further send.
 */
#include "services/AuthorizedRequestPerformer.h"

#include "core/Addresses.h"
#include "services/GatewayErrorCode.h"
#include "services/HttpExchange.h"
#include "services/NetworkingLog.h"
#include "services/TransportErrorMapping.h"

namespace orvelle::services {

namespace {

using Result = std::expected<QByteArray, TransportError>;

// A token source that could not give a token: the session is over, unless the caller cancelled.
TransportError tokenFailure(const TokenError& e) {
    return isCancellation(e) ? TransportError::cancelled() : TransportError::tokenExpired();
}

// What one send produced. A refused attempt leaves answer at its defaults, so refused has to be
// read first.
struct Attempt {
    HttpAnswer answer;
    std::optional<GatewayErrorEnvelope> envelope;
    bool refused = false;  // never sent: the address may not carry a credential
};

Async<Attempt> attempt(Clock& clock, QNetworkAccessManager* session, QNetworkRequest request, const QByteArray& method,
                       const std::optional<QByteArray>& body, const QString& token, Duration timeout) {
    // The check comes before the header is set and before any network call. Refusal travels back
    // as an ordinary value, which finish() reports as connectionFailed.
    if (!addresses::mayCarryCredentials(request.url())) {
        ORV_LOG_ERROR(networkingAuth) << "refusing to send a bearer token in plain text to " << request.url().host()
                            << " — use https or a loopback address";
        Attempt refused;
        refused.refused = true;
        return Async<Attempt>::ready(refused);
    }
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return performHttp(clock, session, request, method, body, timeout).map([](HttpAnswer a) {
        Attempt out{a, std::nullopt};
        // Only an answer with a non-success status is decoded; perform() needs the envelope to
        // recognise an expired token.
        if (a.status && !a.isSuccess()) out.envelope = GatewayErrorEnvelope::decode(a.body);
        return out;
    });
}

// The order matters: past the third check the status is known to be present, which the last line
// relies on when it dereferences it.
Result finish(const Attempt& a) {
    if (a.refused) return std::unexpected(TransportError::connectionFailed());
    if (a.answer.cancelled) return std::unexpected(TransportError::cancelled());
    if (!a.answer.status) return std::unexpected(TransportErrorMapping::map(UrlLoadingError{a.answer.error}));
    if (a.answer.isSuccess()) return a.answer.body;
    return std::unexpected(TransportErrorMapping::unexpectedStatusMessage(*a.answer.status, a.envelope));
}

}  // namespace

Async<Result> AuthorizedRequestPerformer::perform(const QNetworkRequest& request, const QByteArray& method,
                                                  const std::optional<QByteArray>& body) const {
    Async<Result>::Promise promise;
    if (!tokens_) {
        promise.resolve(std::unexpected(TransportError::tokenExpired()));
        return promise.future();
    }
    QNetworkAccessManager* session = session_;
    // The callbacks use copies instead of the performer's members, so a later setRequestTimeout()
    // leaves a call in flight unchanged, and the shared pointer keeps the token source alive for
    // the chain.
    const auto tokens = tokens_;
    const Duration timeout = timeout_;
    Clock* clock = clock_;
    promise.follow(tokens->token(), [=](TokenResult token) {
        if (promise.cancelRequested()) return promise.resolve(std::unexpected(TransportError::cancelled()));
        if (!token) return promise.resolve(std::unexpected(tokenFailure(token.error())));
        const QString used = *token;
        promise.follow(attempt(*clock, session, request, method, body, used, timeout), [=](Attempt first) {
            const bool expired = first.answer.status &&
                                 TransportErrorMapping::isExpiredToken(*first.answer.status, first.envelope);
            if (!expired || promise.cancelRequested()) return promise.resolve(finish(first));
            promise.follow(tokens->refresh(used), [=](TokenResult fresh) {
                if (promise.cancelRequested()) return promise.resolve(std::unexpected(TransportError::cancelled()));
                if (!fresh) return promise.resolve(std::unexpected(tokenFailure(fresh.error())));
                // This answer goes to finish() with no expiry check, so a second expired-token
                // answer becomes an error instead of a loop.
                promise.follow(attempt(*clock, session, request, method, body, *fresh, timeout),
                               [=](Attempt second) { promise.resolve(finish(second)); });
            });
        });
    });
    return promise.future();
}

}  // namespace orvelle::services

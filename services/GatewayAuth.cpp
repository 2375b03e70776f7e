/*
 * Obtains gateway sessions over HTTP and keeps an access token ready for callers. The sign-in
 * methods and the refresh share one POST in signIn, which turns the answer into a session or a
 * transport error. TokenActor holds the current session, decides from its expiry or from a
 * rejected token whether to refresh, and lets callers that arrive during a refresh wait for the
 * same result. A session has to be held before a token can be handed out; without one the calls
 * end in noSession.
 */
#include "services/GatewayAuth.h"

#include "core/Clock.h"
#include "core/Text.h"
#include "services/HttpExchange.h"
#include "services/JsonReader.h"
#include "services/NetworkingLog.h"
#include "services/TransportErrorMapping.h"

#include <QJsonObject>

#include <cmath>

namespace orvelle::services {

QDebug operator<<(QDebug d, const AccessToken& t) {
    QDebugStateSaver saver(d);
    d.noquote() << t.description();
    return d;
}
QDebug operator<<(QDebug d, const RefreshToken& t) {
    QDebugStateSaver saver(d);
    d.noquote() << t.description();
    return d;
}

std::optional<GatewaySession> GatewaySession::decode(const QByteArray& body, const QDateTime& now) {
    auto object = json::parseObject(body);
    if (!object) return std::nullopt;
    json::ObjectReader r(*object);
    if (text::lowercased(r.string(QStringLiteral("token_type"))) != u"bearer") return std::nullopt;
    GatewaySession s;
    s.access.rawValue = r.string(QStringLiteral("access_token"));
    s.refresh.rawValue = r.string(QStringLiteral("refresh_token"));
    json::ObjectReader user(r.object(QStringLiteral("user")));
    s.user = {user.string(QStringLiteral("id")), user.string(QStringLiteral("provider"))};
    const double expiresIn = r.number(QStringLiteral("expires_in"));
    // The nested user object has its own reader, so both verdicts count. The finite check must
    // come before llround, which has no defined result for NaN or infinity.
    if (!r.ok() || !user.ok() || !std::isfinite(expiresIn)) return std::nullopt;
    // Scaling to milliseconds before rounding keeps fractions of a second: 3600 adds 3600000 ms
    // and 1.5 adds 1500 ms.
    s.expiresAt = now.addMSecs(static_cast<qint64>(std::llround(expiresIn * 1000)));
    return s;
}

Async<GatewaySessionResult> AuthClient::signIn(const QString& route, const QJsonObject& body) const {
    QNetworkRequest request(configuration_.authURL(route));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const auto timeout = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(configuration_.requestTimeout()));
    // The callback below captures this pointer and the route instead of the client, so the client
    // may be gone when the answer arrives, but the clock must still exist.
    Clock* clock = clock_;
    return performHttp(*clock, session_, request, "POST", json::compact(body), timeout)
        .map([route, clock](HttpAnswer answer) -> GatewaySessionResult {
            // The order matters: a cancelled request is told apart first, then one that got no
            // HTTP status, and only after that may the status be dereferenced.
            if (answer.cancelled) return std::unexpected(TransportError::cancelled());
            if (!answer.status) return std::unexpected(TransportErrorMapping::map(UrlLoadingError{answer.error}));
            if (!answer.isSuccess()) {
                ORV_LOG_ERROR(networkingAuth) << "auth route " << route << " rejected with " << *answer.status;
                // Only the email route has its own wording for 404; a 404 from another route goes
                // to the general status mapping.
                if (route == u"email" && *answer.status == 404)
                    return std::unexpected(TransportError::serverError(
                        QStringLiteral("Email sign-in is a development-only path and is not enabled on this gateway.")));
                return std::unexpected(TransportErrorMapping::unexpectedStatusMessage(
                    *answer.status, GatewayErrorEnvelope::decode(answer.body)));
            }
            auto session = GatewaySession::decode(answer.body, clock->wallNow());
            if (!session) {
                ORV_LOG_ERROR(networkingAuth) << "auth response was not a session at " << route;
                return std::unexpected(
                    TransportError::serverError(QStringLiteral("The service returned a sign-in response this app could not read.")));
            }
            return *session;
        });
}

Async<GatewaySessionResult> AuthClient::signInWithApple(const QString& identityToken) const {
    return signIn(QStringLiteral("apple"), {{QStringLiteral("identity_token"), identityToken}});
}
Async<GatewaySessionResult> AuthClient::signInWithGoogle(const QString& idToken) const {
    return signIn(QStringLiteral("google"), {{QStringLiteral("id_token"), idToken}});
}
Async<GatewaySessionResult> AuthClient::signInWithEmail(const QString& email, const QString& code) const {
    return signIn(QStringLiteral("email"), {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}});
}
Async<GatewaySessionResult> AuthClient::refresh(const QString& refreshToken) const {
    return signIn(QStringLiteral("refresh"), {{QStringLiteral("refresh_token"), refreshToken}});
}

Async<std::expected<GatewaySession, TokenError>> TokenActor::refreshSession() {
    Async<SessionOutcome>::Promise waiter;
    if (inFlight_) {
        inFlight_->append(waiter);
        return waiter.future();
    }
    if (!session_) {
        waiter.resolve(std::unexpected(TokenError(TokenActorError::noSession)));
        return waiter.future();
    }
    // The list has to exist before the request starts: later callers find it and join, and the
    // callback dereferences it.
    inFlight_.emplace(QList<Async<SessionOutcome>::Promise>{waiter});
    std::weak_ptr<int> alive = lifetime_;
    client_.refresh(session_->refresh.rawValue).then([this, alive](GatewaySessionResult r) {
        // Tested before a member is touched, because the actor may already be destroyed.
        if (alive.expired()) return;
        SessionOutcome outcome = r ? SessionOutcome(*r) : SessionOutcome(std::unexpected(TokenError(r.error())));
        if (r) session_ = *r;  // a failed refresh keeps the old session
        // The list is moved out and cleared before a promise resolves, so a waiter that calls back
        // into the actor starts a new refresh and does not join a finished one.
        const auto waiters = std::move(*inFlight_);
        inFlight_.reset();
        for (const auto& w : waiters) w.resolve(outcome);
    });
    return waiter.future();
}

namespace {
TokenResult accessOf(const std::expected<GatewaySession, TokenError>& s) {
    if (!s) return std::unexpected(s.error());
    return s->access.rawValue;
}
}  // namespace

Async<TokenResult> TokenActor::token() {
    if (!session_) return Async<TokenResult>::ready(std::unexpected(TokenError(TokenActorError::noSession)));
    // The bound is inclusive: 60000 ms left refreshes, 61000 ms hands out the held token. An
    // expiry in the past gives a negative span and refreshes too.
    if (client_.clock().wallNow().msecsTo(session_->expiresAt) <= 60000) return refreshSession().map(accessOf);
    return Async<TokenResult>::ready(session_->access.rawValue);
}

Async<TokenResult> TokenActor::refresh(const QString& rejected) {
    if (!session_) return Async<TokenResult>::ready(std::unexpected(TokenError(TokenActorError::noSession)));
    // With a2 held, a caller whose a1 was rejected gets a2 without a request.
    if (session_->access.rawValue == rejected) return refreshSession().map(accessOf);
    return Async<TokenResult>::ready(session_->access.rawValue);
}

}  // namespace orvelle::services

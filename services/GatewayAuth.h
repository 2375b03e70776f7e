#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "core/TokenProviding.h"
#include "core/TranscriptionTypes.h"
#include "services/GatewayConfiguration.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

#include <expected>
#include <optional>

namespace orvelle::services {

// Tokens print redacted, so a token logged by mistake shows nothing.
struct AccessToken {
    QString rawValue;
    QString description() const { return QStringLiteral("AccessToken(redacted)"); }
    QByteArray authorizationHeaderValue() const { return "Bearer " + rawValue.toUtf8(); }
    friend bool operator==(const AccessToken&, const AccessToken&) = default;
};
struct RefreshToken {
    QString rawValue;
    QString description() const { return QStringLiteral("RefreshToken(redacted)"); }
    friend bool operator==(const RefreshToken&, const RefreshToken&) = default;
};
QDebug operator<<(QDebug d, const AccessToken& t);
QDebug operator<<(QDebug d, const RefreshToken& t);

struct GatewayUser {
    QString id;
    QString provider;
    friend bool operator==(const GatewayUser&, const GatewayUser&) = default;
};

struct GatewaySession {
    AccessToken access;
    RefreshToken refresh;
    QDateTime expiresAt;
    GatewayUser user;

    // A sign-in answer; "expires_in" counts from `now`. The token type must be "bearer" in any case.
    static std::optional<GatewaySession> decode(const QByteArray& body, const QDateTime& now);
    friend bool operator==(const GatewaySession&, const GatewaySession&) = default;
};

using GatewaySessionResult = std::expected<GatewaySession, TransportError>;

// The gateway's own sign-in API: a proof of identity or a refresh token for a session.
class AuthClient {
public:
    // Requests end after the configuration's timeout on `clock`; sessions expire by its wall time.
    AuthClient(GatewayConfiguration configuration, QNetworkAccessManager* session, Clock& clock)
        : configuration_(std::move(configuration)), session_(session), clock_(&clock) {}

    Async<GatewaySessionResult> signInWithApple(const QString& identityToken) const;
    Async<GatewaySessionResult> signInWithGoogle(const QString& idToken) const;
    Async<GatewaySessionResult> signInWithEmail(const QString& email, const QString& code) const;
    Async<GatewaySessionResult> refresh(const QString& refreshToken) const;

    const GatewayConfiguration& configuration() const { return configuration_; }
    Clock& clock() const { return *clock_; }

private:
    Async<GatewaySessionResult> signIn(const QString& route, const QJsonObject& body) const;
    GatewayConfiguration configuration_;
    QPointer<QNetworkAccessManager> session_;
    Clock* clock_;
};

// Keeps one gateway session and hands out a valid access token, refreshing at most once at a time.
class TokenActor final : public TokenProviding {
public:
    TokenActor(AuthClient client, std::optional<GatewaySession> session = std::nullopt)
        : client_(std::move(client)), session_(std::move(session)) {}

    void setSession(GatewaySession session) { session_ = std::move(session); }
    const std::optional<GatewaySession>& currentSession() const { return session_; }

    // The held access token, refreshed first when it expires within 60 seconds.
    Async<TokenResult> token() override;
    // A refresh only when the rejected token is the one held; otherwise the held one (already refreshed).
    Async<TokenResult> refresh(const QString& rejected) override;
    // One network refresh shared by every caller that arrives while it runs.
    Async<std::expected<GatewaySession, TokenError>> refreshSession();

private:
    using SessionOutcome = std::expected<GatewaySession, TokenError>;
    AuthClient client_;
    std::optional<GatewaySession> session_;
    std::optional<QList<Async<SessionOutcome>::Promise>> inFlight_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);  // answers after destruction are dropped
};

}  // namespace orvelle::services

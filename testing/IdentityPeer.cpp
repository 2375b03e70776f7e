/*
 * Plays an identity service over loopback HTTP: the server hands each request it does not answer
 * itself to handle, which picks the endpoint by method and path. Sign-in by one-time code, social
 * code or refresh token ends in issueTokens, which records the new pair as live; the profile and
 * refresh endpoints check against those records, and logout removes from them. Setters and
 * observers share this state with the handler under one mutex.
 */
#include "testing/IdentityPeer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace orvelle::testing {

IdentityPeer::IdentityPeer() {
    server_.setHandler([this](const HttpRequest& request) { return handle(request); });
}

// The handler captures `this`, so it is taken off before any member is destroyed.
IdentityPeer::~IdentityPeer() { server_.setHandler({}); }

void IdentityPeer::setAccount(Account account) {
    std::lock_guard lock(mutex_);
    account_ = std::move(account);
}

void IdentityPeer::setOneTimeCode(const QString& code) {
    std::lock_guard lock(mutex_);
    oneTimeCode_ = code;
}

void IdentityPeer::setSocialCode(const QString& code) {
    std::lock_guard lock(mutex_);
    socialCode_ = code;
}

// Affects only tokens issued afterwards, and only the expiry instant told to the client: the peer
// does not expire tokens itself. Zero or a negative value yields a token that is already due for
// refresh.
void IdentityPeer::setTokenLifetimeMs(qint64 ms) {
    std::lock_guard lock(mutex_);
    lifetimeMs_ = ms;
}

void IdentityPeer::setOtpWithoutVerificationId(bool on) {
    std::lock_guard lock(mutex_);
    otpWithoutId_ = on;
}

void IdentityPeer::setOtpRedirect(std::optional<QString> loginUrl) {
    std::lock_guard lock(mutex_);
    otpRedirect_ = std::move(loginUrl);
}

// Reads the server's own request list, not the state behind mutex_, so it takes no lock here. The
// path must match exactly.
int IdentityPeer::count(const QByteArray& method, const QString& path) const {
    int n = 0;
    for (const auto& r : server_.requests())
        if (r.method == method && r.path == path) ++n;
    return n;
}

QString IdentityPeer::lastOtpEmail() const {
    std::lock_guard lock(mutex_);
    return lastOtpEmail_;
}

QString IdentityPeer::lastIssuedAccessToken() const {
    std::lock_guard lock(mutex_);
    return lastAccess_;
}

QString IdentityPeer::lastIssuedRefreshToken() const {
    std::lock_guard lock(mutex_);
    return lastRefresh_;
}

// Tells whether the peer would still accept the token, whatever expiry instant was sent with it.
bool IdentityPeer::isLive(const QString& accessToken) const {
    std::lock_guard lock(mutex_);
    return liveAccess_.contains(accessToken);
}

HttpReply IdentityPeer::error(int status, const QString& code, const QString& message) {
    QJsonObject body{{QStringLiteral("error"),
                      QJsonObject{{QStringLiteral("code"), code},
                                  {QStringLiteral("message"), message},
                                  {QStringLiteral("correlationId"), QStringLiteral("peer-correlation")}}}};
    return HttpReply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Called with the lock held.
HttpReply IdentityPeer::issueTokens() {
    // The counter is shared with the verification identifiers: on a new peer a code request gives
    // "verification-1", and completing it gives "access-2" and "refresh-2".
    ++next_;
    lastAccess_ = QStringLiteral("access-%1").arg(next_);
    lastRefresh_ = QStringLiteral("refresh-%1").arg(next_);
    // Earlier access tokens stay in the set, so several can be live at once, also after a refresh.
    liveAccess_.insert(lastAccess_);
    liveRefresh_.insert(lastRefresh_);
    QJsonObject user{{QStringLiteral("id"), account_.id}, {QStringLiteral("email"), account_.email}};
    // Fields without a value are left out of the answer instead of being sent as null; the default
    // account has a first name but no last name or guest flag.
    if (account_.firstName) user.insert(QStringLiteral("firstName"), *account_.firstName);
    if (account_.lastName) user.insert(QStringLiteral("lastName"), *account_.lastName);
    if (account_.guest) user.insert(QStringLiteral("guest"), *account_.guest);
    QJsonObject body{{QStringLiteral("token"), lastAccess_},
                     {QStringLiteral("refreshToken"), lastRefresh_},
                     {QStringLiteral("tokenExpirationInstant"), QDateTime::currentMSecsSinceEpoch() + lifetimeMs_},
                     {QStringLiteral("user"), user}};
    return HttpReply::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpReply IdentityPeer::handle(const HttpRequest& request) {
    // Held for the whole request, so a setter takes effect between requests and not in the middle
    // of one. The mutex is not recursive: code below must not call the public methods that lock
    // it.
    std::lock_guard lock(mutex_);
    const QJsonObject body = request.json().object();
    const QUrlQuery query(request.query);
    const QString path = request.path;

    if (request.method == "POST" && path == QLatin1String("/api/auth/otp/start")) {
        // Recorded before the branch below, so the address is seen even when no identifier is
        // given out. A missing field reads as an empty string.
        lastOtpEmail_ = body.value(QLatin1String("email")).toString();
        if (otpWithoutId_) return HttpReply::json(200, R"({"message":"A code was sent recently"})");
        const QString id = QStringLiteral("verification-%1").arg(++next_);
        // Identifiers from earlier requests stay valid, so more than one can be pending.
        verificationIds_.insert(id);
        QJsonObject answer{{QStringLiteral("message"), QStringLiteral("Code sent")},
                           {QStringLiteral("verificationId"), id}};
        return HttpReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
    if (request.method == "POST" && path == QLatin1String("/api/auth/otp/complete")) {
        const QString id = body.value(QLatin1String("verificationId")).toString();
        // The identifier is checked before the code, so an unknown one answers OTP_EXPIRED even if
        // the code is wrong too.
        if (!verificationIds_.contains(id)) return error(400, QStringLiteral("OTP_EXPIRED"), QStringLiteral("expired"));
        if (body.value(QLatin1String("code")).toString() != oneTimeCode_)
            return error(401, QStringLiteral("INVALID_CODE"), QStringLiteral("wrong code"));
        // Used up only by a correct code: after a wrong one the client may try again with the same
        // identifier, while a second completion gets 400. The redirect below uses it up as well,
        // but issues no tokens.
        verificationIds_.erase(id);
        if (otpRedirect_) {
            QJsonObject answer{{QStringLiteral("authFlow"), QStringLiteral("redirect")},
                               {QStringLiteral("mfaRequired"), false},
                               {QStringLiteral("brokered"), true},
                               {QStringLiteral("message"), QStringLiteral("continue in a browser")},
                               {QStringLiteral("loginUrl"), *otpRedirect_}};
            return HttpReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
        }
        return issueTokens();
    }
    if (request.method == "GET" && path.startsWith(QLatin1String("/api/auth/social/")) &&
        path.endsWith(QLatin1String("/start"))) {
        // The path starts with a slash, so section 0 is empty: "/api/auth/social/abc/start" has
        // "abc" as section 4.
        const QString provider = path.section(u'/', 4, 4);
        QJsonObject answer{
            {QStringLiteral("loginUrl"), QStringLiteral("%1?provider=%2&realm=%3")
                                             .arg(QLatin1String(loginPage), provider, query.queryItemValue("slug"))}};
        return HttpReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
    if (request.method == "POST" && path == QLatin1String("/api/auth/social/exchange-code")) {
        // Unlike a verification identifier, the social code is not used up and can be exchanged
        // again.
        if (body.value(QLatin1String("code")).toString() != socialCode_)
            return error(400, QStringLiteral("INVALID_CODE"), QStringLiteral("unknown code"));
        return issueTokens();
    }
    if (request.method == "POST" && path == QLatin1String("/api/auth/refresh")) {
        const QString refresh = body.value(QLatin1String("refreshToken")).toString();
        if (!liveRefresh_.contains(refresh))
            return error(401, QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("refresh token not valid"));
        // Each refresh token works once: "refresh-2" is exchanged for a new pair, and sending it
        // again gets 401.
        liveRefresh_.erase(refresh);
        return issueTokens();
    }
    if (request.method == "POST" && path == QLatin1String("/api/auth/logout")) {
        // Ends the one refresh token named in the body but every live access token. The answer is
        // 204 even if that refresh token was unknown.
        liveRefresh_.erase(body.value(QLatin1String("refreshToken")).toString());
        liveAccess_.clear();
        return HttpReply{204, {}, {}};
    }
    if (request.method == "GET" && path == QLatin1String("/api/secured/account/profile")) {
        const QByteArray auth = request.header("authorization");
        // "Bearer " is seven bytes long; what follows has to be a live token exactly.
        if (!auth.startsWith("Bearer ") || !liveAccess_.contains(QString::fromUtf8(auth.mid(7))))
            return error(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("no valid session"));
        QJsonObject user{{QStringLiteral("id"), account_.id}, {QStringLiteral("email"), account_.email}};
        if (account_.firstName) user.insert(QStringLiteral("firstName"), *account_.firstName);
        if (account_.lastName) user.insert(QStringLiteral("lastName"), *account_.lastName);
        if (account_.guest) user.insert(QStringLiteral("guest"), *account_.guest);
        return HttpReply::json(200, QJsonDocument(user).toJson(QJsonDocument::Compact));
    }
    // A known path with the wrong method ends here too.
    return error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such endpoint"));
}

}  // namespace orvelle::testing

#pragma once

#include "testing/LoopbackHttpServer.h"

#include <QString>

#include <mutex>
#include <optional>
#include <set>

namespace orvelle::testing {

// A loopback identity service speaking the HTTP API the identity library uses: one-time e-mail code
// (start, complete), social sign-in (start gives a login address, the browser's code is exchanged),
// token refresh, logout and the signed-in user's profile. Issued tokens are live until refreshed or
// logged out; the profile answers 401 for any other bearer token. Failures are scripted per test with
// `server().enqueue(method, path, reply)`, which answers ahead of the peer's own behaviour.
class IdentityPeer {
public:
    struct Account {
        QString id = QStringLiteral("user-1");
        QString email = QStringLiteral("ada@example.com");
        std::optional<QString> firstName = QStringLiteral("Ada");
        std::optional<QString> lastName;
        std::optional<bool> guest;
    };

    IdentityPeer();
    ~IdentityPeer();

    QString baseUrl() const { return server_.baseUrl(); }
    LoopbackHttpServer& server() { return server_; }

    // The account every sign-in ends in.
    void setAccount(Account account);
    // The one-time code the next code request e-mails ("123456" unless set).
    void setOneTimeCode(const QString& code);
    // The code the browser brings back from the social login ("browser-code" unless set).
    void setSocialCode(const QString& code);
    // The lifetime of issued access tokens in milliseconds from the wall clock (default one hour).
    void setTokenLifetimeMs(qint64 ms);
    // The code request answers without a verification identifier.
    void setOtpWithoutVerificationId(bool on);
    // The code check answers with a redirect to this login address instead of tokens.
    void setOtpRedirect(std::optional<QString> loginUrl);

    // Observations.
    int count(const QByteArray& method, const QString& path) const;
    QString lastOtpEmail() const;
    QString lastIssuedAccessToken() const;
    QString lastIssuedRefreshToken() const;
    bool isLive(const QString& accessToken) const;

    static constexpr const char* loginPage = "https://login.identity.invalid/authorize";

private:
    HttpReply handle(const HttpRequest& request);
    HttpReply issueTokens();
    static HttpReply error(int status, const QString& code, const QString& message);

    mutable std::mutex mutex_;
    Account account_;
    QString oneTimeCode_ = QStringLiteral("123456");
    QString socialCode_ = QStringLiteral("browser-code");
    qint64 lifetimeMs_ = 3600 * 1000;
    bool otpWithoutId_ = false;
    std::optional<QString> otpRedirect_;
    int next_ = 0;
    QString lastOtpEmail_;
    std::set<QString> verificationIds_;
    std::set<QString> liveAccess_;
    std::set<QString> liveRefresh_;
    QString lastAccess_;
    QString lastRefresh_;
    LoopbackHttpServer server_;
};

}  // namespace orvelle::testing

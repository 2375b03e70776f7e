#pragma once

#include "core/Async.h"
#include "core/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

namespace orvelle::services {

// Issues, renews and revokes a keyboard token with a bearer token the caller gives.
class KeyboardTokenClient {
public:
    struct Issued {
        QString token;
        QDateTime expiresAt;
        friend bool operator==(const Issued&, const Issued&) = default;
    };

    template <typename T>
    struct Outcome {
        enum class Kind { success, notAccepted, blocked, deleted, failed };
        Kind kind = Kind::failed;
        std::optional<T> value;  // success
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    KeyboardTokenClient(QUrl base, QNetworkAccessManager* session, Clock& clock)
        : base_(std::move(base)), session_(session), clock_(&clock) {}

    Async<Outcome<Issued>> issue(const QString& bearerToken, const QString& deviceID) const;
    Async<Outcome<QDateTime>> renew(const QString& bearerToken) const;
    // True for any 2xx answer.
    Async<bool> revoke(const QString& bearerToken) const;

    static std::optional<Issued> parseIssued(const QByteArray& body);
    // The expiry without its fractional seconds (dropped, not rounded).
    static std::optional<QDateTime> parseExpiry(const QString& text);

private:
    QUrl base_;
    QPointer<QNetworkAccessManager> session_;
    Clock* clock_;
};

}  // namespace orvelle::services

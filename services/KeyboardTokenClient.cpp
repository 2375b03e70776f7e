/*
 * Issues, renews and revokes keyboard tokens over the gateway's HTTP interface. Each call goes
 * through post, which attaches the bearer credential and a fixed timeout. For issue and renew,
 * outcome then turns the status and body into a typed result, while revoke reports plain success
 * or failure. The continuations capture nothing, so they don't depend on the client still being
 * alive when the answer arrives.
 */
#include "services/KeyboardTokenClient.h"

#include "core/Addresses.h"
#include "core/WireFormat.h"
#include "services/GatewayConfiguration.h"
#include "services/HttpExchange.h"
#include "services/JsonReader.h"

#include <QRegularExpression>

namespace orvelle::services {

namespace {

constexpr auto kTimeout = std::chrono::seconds(15);

Async<HttpAnswer> post(Clock& clock, QNetworkAccessManager* session, const QUrl& base, const char* path, const QString& bearer,
                       const std::optional<QByteArray>& body) {
    const QUrl url = appendingPath(base, QString::fromLatin1(path));
    // The caller's credential goes only over TLS, or to this machine.
    if (!addresses::mayCarryCredentials(url)) return Async<HttpAnswer>::ready(HttpAnswer{});
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return performHttp(clock, session, request, "POST", body, kTimeout);
}

template <typename T, typename Reader>
KeyboardTokenClient::Outcome<T> outcome(const HttpAnswer& answer, Reader read) {
    using O = KeyboardTokenClient::Outcome<T>;
    if (!answer.status) return O{};
    // These three statuses get kinds of their own; other non-2xx statuses, such as 404 or 500,
    // share the default Outcome with a missing answer.
    switch (*answer.status) {
    case 401: return O{O::Kind::notAccepted, std::nullopt};
    case 403: return O{O::Kind::blocked, std::nullopt};
    case 410: return O{O::Kind::deleted, std::nullopt};
    default: break;
    }
    if (!answer.isSuccess()) return O{};
    auto value = read(answer.body);
    // A 2xx status isn't enough: a body that can't be read also gives the default Outcome, so
    // success comes with a value.
    if (!value) return O{};
    return O{O::Kind::success, std::move(value)};
}

}  // namespace

std::optional<QDateTime> KeyboardTokenClient::parseExpiry(const QString& text) {
    static const QRegularExpression fraction(QStringLiteral(R"(\.\d+)"), QRegularExpression::UseUnicodePropertiesOption);
    QString whole = text;
    // The parser below is told to forbid fractions, so they are cut first:
    // "2031-05-06T07:08:09.750Z" becomes "2031-05-06T07:08:09Z". Dropping the fraction rounds the
    // expiry down, by less than a second.
    whole.remove(fraction);
    return wire::parseInternetDateTime(whole, wire::Fraction::forbidden);
}

std::optional<KeyboardTokenClient::Issued> KeyboardTokenClient::parseIssued(const QByteArray& body) {
    auto object = json::parseObject(body);
    if (!object) return std::nullopt;
    json::ObjectReader r(*object);
    const QString token = r.string(QStringLiteral("token"));
    const QString expires = r.string(QStringLiteral("expires_at"));
    // Must come before the strings are used, as it tells whether both members were read properly.
    if (!r.ok()) return std::nullopt;
    auto expiry = parseExpiry(expires);
    if (!expiry) return std::nullopt;
    return Issued{token, *expiry};
}

Async<KeyboardTokenClient::Outcome<KeyboardTokenClient::Issued>> KeyboardTokenClient::issue(const QString& bearerToken,
                                                                                             const QString& deviceID) const {
    const QByteArray body = json::compact(QJsonObject{{QStringLiteral("device_id"), deviceID}});
    return post(*clock_, session_, base_, "keyboard/token", bearerToken, body).map([](HttpAnswer a) {
        return outcome<Issued>(a, [](const QByteArray& b) { return parseIssued(b); });
    });
}

Async<KeyboardTokenClient::Outcome<QDateTime>> KeyboardTokenClient::renew(const QString& bearerToken) const {
    return post(*clock_, session_, base_, "keyboard/token/renew", bearerToken, std::nullopt).map([](HttpAnswer a) {
        return outcome<QDateTime>(a, [](const QByteArray& b) -> std::optional<QDateTime> {
            auto object = json::parseObject(b);
            if (!object) return std::nullopt;
            const QJsonValue expires = object->value(QStringLiteral("expires_at"));
            // Needed because toString gives an empty string for other types, which would hide that
            // the member is missing or mistyped.
            if (!expires.isString()) return std::nullopt;
            return parseExpiry(expires.toString());
        });
    });
}

Async<bool> KeyboardTokenClient::revoke(const QString& bearerToken) const {
    return post(*clock_, session_, base_, "keyboard/token/revoke", bearerToken, std::nullopt).map([](HttpAnswer a) {
        // A refusal, a timeout and an unsent request all come out as false; the caller can't tell
        // them apart.
        return a.isSuccess();
    });
}

}  // namespace orvelle::services

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvelle::services {

// An error code of the gateway's HTTP interface. Any text is a code: the known ones name a kind, the
// rest are `unknown` carrying the text. Two codes are equal when their texts are.
class GatewayErrorCode {
public:
    enum class Kind {
        unknown, invalidToken, tokenExpired, invalidIdentityToken, invalidCredentials, sessionNotFound,
        chunkTooLarge, sessionTooLarge, validationError, providerError, serverMisconfigured
    };

    static GatewayErrorCode fromRaw(const QString& raw);  // exact, case-sensitive; never fails
    Kind kind() const { return kind_; }
    const QString& rawValue() const { return raw_; }

    // The sentence for a raw code.
    static QString message(const QString& forCode);

    friend bool operator==(const GatewayErrorCode& a, const GatewayErrorCode& b) { return a.raw_ == b.raw_; }

private:
    GatewayErrorCode(Kind kind, QString raw) : kind_(kind), raw_(std::move(raw)) {}
    Kind kind_;
    QString raw_;
};

// The gateway's error body: {"error": {"code": "...", "message": "..."}}, all members required.
struct GatewayErrorEnvelope {
    struct Body {
        QString code;
        QString message;
        friend bool operator==(const Body&, const Body&) = default;
    };
    Body error;

    // Empty or unreadable bytes give nothing.
    static std::optional<GatewayErrorEnvelope> decode(const QByteArray& bytes);
    friend bool operator==(const GatewayErrorEnvelope&, const GatewayErrorEnvelope&) = default;
};

}  // namespace orvelle::services

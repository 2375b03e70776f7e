#pragma once

#include <QString>
#include <QUrl>

#include <expected>

namespace orvelle::services {

struct GatewayConfigurationError {
    enum class Kind { unsupportedScheme, missingScheme, missingHost };
    Kind kind;
    QString scheme;  // unsupportedScheme: the scheme, lower-cased
    friend bool operator==(const GatewayConfigurationError&, const GatewayConfigurationError&) = default;
};

// Where the gateway's HTTP interface is and how long its calls may take. Only https addresses, or plain
// http when explicitly allowed.
class GatewayConfiguration {
public:
    static std::expected<GatewayConfiguration, GatewayConfigurationError> make(
        const QUrl& baseURL, double requestTimeout, double finalizeTimeout, int chunkRetryLimit,
        double sessionSoftDeadline, bool allowsInsecureHTTP);

    const QUrl& baseURL() const { return baseURL_; }
    double requestTimeout() const { return requestTimeout_; }
    double finalizeTimeout() const { return finalizeTimeout_; }
    int chunkRetryLimit() const { return chunkRetryLimit_; }
    double sessionSoftDeadline() const { return sessionSoftDeadline_; }
    bool allowsInsecureHTTP() const { return allowsInsecureHTTP_; }

    QUrl authURL(const QString& route) const;
    QUrl transcribeSessionsURL() const;
    QUrl chunkURL(const QString& sessionID, qint64 seq) const;
    QUrl finalizeURL(const QString& sessionID) const;
    QUrl editURL() const;

    friend bool operator==(const GatewayConfiguration&, const GatewayConfiguration&) = default;

private:
    GatewayConfiguration() = default;
    QUrl baseURL_;
    double requestTimeout_ = 0;
    double finalizeTimeout_ = 0;
    int chunkRetryLimit_ = 0;
    double sessionSoftDeadline_ = 0;
    bool allowsInsecureHTTP_ = false;
};

// Appends a relative path to the path of a URL, with one "/" between, never adding a trailing one.
QUrl appendingPath(const QUrl& base, const QString& relativePath);

}  // namespace orvelle::services

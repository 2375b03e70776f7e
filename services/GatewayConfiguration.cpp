/*
 * Validates a gateway base address once and derives the endpoint URLs from it. make fills in a
 * configuration only after the scheme and host pass, and the URL methods then add their relative
 * paths to the stored base through appendingPath.
 */
#include "services/GatewayConfiguration.h"

#include <QUrlQuery>

namespace orvelle::services {

std::expected<GatewayConfiguration, GatewayConfigurationError> GatewayConfiguration::make(
    const QUrl& baseURL, double requestTimeout, double finalizeTimeout, int chunkRetryLimit,
    double sessionSoftDeadline, bool allowsInsecureHTTP) {
    using K = GatewayConfigurationError::Kind;
    // Tested before the host, so an address lacking both reports missingScheme.
    if (baseURL.scheme().isEmpty()) return std::unexpected(GatewayConfigurationError{K::missingScheme, {}});
    const QString scheme = baseURL.scheme().toLower();
    if (baseURL.host().isEmpty()) return std::unexpected(GatewayConfigurationError{K::missingHost, {}});
    // With the flag off http is refused like any other scheme, and the error carries the scheme in
    // lower case.
    const bool accepted = scheme == u"https" || (scheme == u"http" && allowsInsecureHTTP);
    if (!accepted) return std::unexpected(GatewayConfigurationError{K::unsupportedScheme, scheme});
    GatewayConfiguration c;
    c.baseURL_ = baseURL;
    c.requestTimeout_ = requestTimeout;
    c.finalizeTimeout_ = finalizeTimeout;
    c.chunkRetryLimit_ = chunkRetryLimit;
    c.sessionSoftDeadline_ = sessionSoftDeadline;
    c.allowsInsecureHTTP_ = allowsInsecureHTTP;
    return c;
}

// The relative path must not begin with a slash. Bases ending in /gw and /gw/ both lead to
// /gw/v1/edit, and a base without a path leads to /v1/edit.
QUrl appendingPath(const QUrl& base, const QString& relativePath) {
    QUrl url = base;
    QString path = base.path(QUrl::FullyDecoded);
    if (!path.endsWith(u'/')) path += u'/';
    path += relativePath;
    // The path was read fully decoded, so it must be set as decoded text; otherwise a literal
    // percent sign could be taken for the start of an escape.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

QUrl GatewayConfiguration::authURL(const QString& route) const {
    return appendingPath(baseURL_, QStringLiteral("v1/auth/") + route);
}

QUrl GatewayConfiguration::transcribeSessionsURL() const {
    return appendingPath(baseURL_, QStringLiteral("v1/transcribe/sessions"));
}

QUrl GatewayConfiguration::chunkURL(const QString& sessionID, qint64 seq) const {
    QUrl url = appendingPath(baseURL_, QStringLiteral("v1/transcribe/sessions/%1/chunks").arg(sessionID));
    QUrl withQuery = url;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("seq"), QString::number(seq));
    // Replaces any query the base address carried; a seq of 7 gives "seq=7".
    withQuery.setQuery(query);
    return withQuery.isValid() ? withQuery : url;
}

QUrl GatewayConfiguration::finalizeURL(const QString& sessionID) const {
    return appendingPath(baseURL_, QStringLiteral("v1/transcribe/sessions/%1/finalize").arg(sessionID));
}

QUrl GatewayConfiguration::editURL() const { return appendingPath(baseURL_, QStringLiteral("v1/edit")); }

}  // namespace orvelle::services

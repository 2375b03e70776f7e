/*
 * Turns the build's analytics settings and the user-default overrides into a token, an ingestion
 * address and a client factory. The overloads that take defaults look for an override first and
 * fall back to the build's value. The factory works out the address on each call, while its caller
 * passes the token in.
 */
#include "telemetry/AnalyticsDeployment.h"

#include "core/UserDefaults.h"
#include "platform/HttpAnalyticsClient.h"

#include <QStandardPaths>

namespace orvelle::telemetry {

QString analyticsToken(AppEnvironment environment) {
    return environment.isStaging() ? QStringLiteral(ORVELLE_ANALYTICS_TOKEN_STAGING)
                                   : QStringLiteral(ORVELLE_ANALYTICS_TOKEN_PRODUCTION);
}

QUrl analyticsIngestionURL() { return QUrl(QStringLiteral(ORVELLE_ANALYTICS_URL)); }

namespace {
std::optional<QString> override(const UserDefaults& defaults, const QString& key) {
    auto value = defaults.string(key);
    // A blank override counts as absent, so a key holding only spaces does not hide the build's
    // value.
    if (!value || value->trimmed().isEmpty()) return std::nullopt;
    return value->trimmed();
}
}  // namespace

QString analyticsToken(AppEnvironment environment, const UserDefaults& defaults) {
    return override(defaults, analyticsTokenOverrideKey).value_or(analyticsToken(environment));
}

QUrl analyticsIngestionURL(const UserDefaults& defaults) {
    if (auto url = override(defaults, analyticsURLOverrideKey)) return QUrl(*url);
    return analyticsIngestionURL();
}

QStringList analyticsOrganisationDomains() {
    // Empty parts are dropped, so "a,,b" gives two domains, but spaces around a comma stay in the
    // parts.
    return QStringLiteral(ORVELLE_ORGANISATION_DOMAINS).split(u',', Qt::SkipEmptyParts);
}

Telemetry::ClientFactory deploymentAnalyticsClientFactory(Clock& clock, UserDefaults& defaults) {
    return [&clock, &defaults](const QString& token) -> std::unique_ptr<platform::AnalyticsClient> {
        const QUrl url = analyticsIngestionURL(defaults);
        // The check comes after the override is applied: an unusable override yields no client,
        // not a return to the build's address.
        if (!platform::HttpAnalyticsClient::isUsableIngestionURL(url)) return nullptr;
        platform::HttpAnalyticsClient::Options options;
        options.token = token;
        options.ingestionURL = url;
        options.storageFolder =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/analytics");
        return std::make_unique<platform::HttpAnalyticsClient>(options, clock, defaults);
    };
}

}  // namespace orvelle::telemetry

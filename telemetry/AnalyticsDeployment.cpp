#include "telemetry/AnalyticsDeployment.h"

#include "core/UserDefaults.h"
#include "platform/HttpAnalyticsClient.h"

#include <QStandardPaths>

namespace orvelle {

QString analyticsToken(AppEnvironment environment) {
    return environment.isStaging() ? QStringLiteral(ORVELLE_ANALYTICS_TOKEN_STAGING)
                                   : QStringLiteral(ORVELLE_ANALYTICS_TOKEN_PRODUCTION);
}

QUrl analyticsIngestionURL() { return QUrl(QStringLiteral(ORVELLE_ANALYTICS_URL)); }

QStringList analyticsOrganisationDomains() {
    return QStringLiteral(ORVELLE_ORGANISATION_DOMAINS).split(u',', Qt::SkipEmptyParts);
}

Telemetry::ClientFactory deploymentAnalyticsClientFactory(Clock& clock, UserDefaults& defaults) {
    return [&clock, &defaults](const QString& token) -> std::unique_ptr<platform::AnalyticsClient> {
        const QUrl url = analyticsIngestionURL();
        if (!platform::HttpAnalyticsClient::isUsableIngestionURL(url)) return nullptr;
        platform::HttpAnalyticsClient::Options options;
        options.token = token;
        options.ingestionURL = url;
        options.storageFolder =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/analytics");
        return std::make_unique<platform::HttpAnalyticsClient>(options, clock, defaults);
    };
}

}  // namespace orvelle

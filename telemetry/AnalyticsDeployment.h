#pragma once

#include "core/Endpoints.h"
#include "telemetry/Telemetry.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace orvelle::telemetry {

// What the build's deployment settings say about product analytics.
// The project token of an environment; empty unless the build set one.
QString analyticsToken(AppEnvironment environment);
QUrl analyticsIngestionURL();

// User-default keys that point a development build at another ingestion service, like the other service
// overrides; the client still refuses an address that would carry the token in plain text off this machine.
inline const QString analyticsURLOverrideKey = QStringLiteral("orvelle.analytics.url");
inline const QString analyticsTokenOverrideKey = QStringLiteral("orvelle.analytics.token");
// The build's token and address unless the user defaults override them.
QString analyticsToken(AppEnvironment environment, const UserDefaults& defaults);
QUrl analyticsIngestionURL(const UserDefaults& defaults);
QStringList analyticsOrganisationDomains();
// Makes the deployment's client (queue under the application's data folder), or none when the build
// has no usable ingestion address.
// The clock and defaults must outlive every client it makes.
Telemetry::ClientFactory deploymentAnalyticsClientFactory(Clock& clock, UserDefaults& defaults);

}  // namespace orvelle::telemetry

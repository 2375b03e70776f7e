#pragma once

#include "core/Endpoints.h"
#include "telemetry/Telemetry.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace orvelle {

// What the build's deployment settings say about product analytics.
// The project token of an environment; empty unless the build set one.
QString analyticsToken(AppEnvironment environment);
QUrl analyticsIngestionURL();
QStringList analyticsOrganisationDomains();
// Makes the deployment's client (queue under the application's data folder), or none when the build
// has no usable ingestion address.
// The clock and defaults must outlive every client it makes.
Telemetry::ClientFactory deploymentAnalyticsClientFactory(Clock& clock, UserDefaults& defaults);

}  // namespace orvelle

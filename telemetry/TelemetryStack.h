#pragma once

#include "platform/AccessibilityTrust.h"
#include "platform/DiagnosticSource.h"
#include "telemetry/DownloadAttribution.h"
#include "telemetry/HealthTelemetry.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/PermissionTelemetry.h"
#include "telemetry/AppTelemetry.h"
#include "telemetry/Telemetry.h"

#include <QUrl>

#include <functional>

namespace orvelle::telemetry {

// Every telemetry object of the application, built once by the composition root with the deployment's
// analytics client, this system's crash and hang source and the loop-device image lister, and handed by
// reference to whoever reports. The application model then sets the lifecycle-facts client, starts
// attribution and the front (in that order), and hands over its connections model.
struct TelemetryStack {
    struct Settings {
        QString dataFolder;  // the crash report lives here
        // The addresses the sign-in screens link to, told apart in legal-link reports.
        QUrl termsURL{};
        QUrl privacyURL{};
        Telemetry::ClientFactory makeClient{};  // the deployment's client unless given
    };

    // `accessibility` answers whether a pending Accessibility grant was given meanwhile; it outlives the stack.
    TelemetryStack(Clock& clock, UserDefaults& defaults, const platform::AccessibilityTrust& accessibility,
                   Settings settings);
    TelemetryStack(const TelemetryStack&) = delete;
    TelemetryStack& operator=(const TelemetryStack&) = delete;

    Telemetry telemetry;
    LifecycleFacts lifecycle;
    platform::LinuxDiagnosticSource diagnostics;
    HealthTelemetry health;
    PermissionTelemetry permissions;
    AppTelemetry app;
    DownloadAttribution attribution;
};

}  // namespace orvelle::telemetry

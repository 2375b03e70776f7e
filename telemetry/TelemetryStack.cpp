/*
 * Wires the telemetry objects together in one constructor. Telemetry comes first and is passed by
 * reference to the objects that report through it, and the front then receives nearly all of them.
 * Construction starts nothing: the client is made when the front is started with a token.
 */
#include "telemetry/TelemetryStack.h"

#include "telemetry/AnalyticsDeployment.h"

namespace orvelle::telemetry {

namespace {
// Gives none when the device facts hold no build text.
std::optional<qint64> buildNumber() {
    const auto text = DeviceFacts::current().appBuild;
    return text ? parseBuildNumber(*text) : std::nullopt;
}
}  // namespace

// Members are built in the header's declaration order, not in the order of this list. The
// lifecycle facts are not listed but are default-built right after telemetry, in time for
// permissions and the front. Moving a member above one it refers to would hand out an object not
// yet built. The clock and the defaults are kept by reference and must outlive the stack.
TelemetryStack::TelemetryStack(Clock& clock, UserDefaults& defaults, const platform::AccessibilityTrust& accessibility,
                               Settings settings)
    : telemetry(clock, defaults, settings.makeClient ? settings.makeClient : deploymentAnalyticsClientFactory(clock, defaults)),
      diagnostics({settings.dataFolder + QStringLiteral("/crash.report"),
                   DeviceFacts::current().appBuild.value_or(QString())},
                  clock),
      health(telemetry, defaults, clock, &diagnostics),
      permissions(telemetry, lifecycle, defaults, clock, accessibility),
      app({.telemetry = telemetry,
           .defaults = defaults,
           .clock = clock,
           .facts = lifecycle,
           .health = health,
           .permissions = permissions,
           .deviceFacts = &DeviceFacts::current,
           .analyticsToken = [&defaults](AppEnvironment environment) { return analyticsToken(environment, defaults); },
           .isApplicationActive = {},  // the application object tells
           .termsURL = settings.termsURL,
           .privacyURL = settings.privacyURL}),
      attribution(telemetry, defaults, clock, [] { return DownloadAttribution::mountedDiskImages(); }, buildNumber()) {}

}  // namespace orvelle::telemetry

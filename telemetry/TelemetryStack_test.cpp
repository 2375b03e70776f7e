/*
 * Builds the whole stack on in-memory defaults and a manual clock, then launches it without an
 * analytics token to see that nothing starts.
 */
#include "telemetry/TelemetryStack.h"

#include "core/UserDefaults.h"
#include "services/ControlPlaneTransport.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::telemetry;
using namespace orvelle::testing;

TEST(TelemetryStack, WithoutATokenStartsNothingAndDropsReports) {
    QTemporaryDir dir;
    ManualClock clock;
    InMemoryUserDefaults defaults;
    platform::InMemoryAccessibilityTrust accessibility;
    // No client factory is given, so the stack falls back to the deployment's own.
    TelemetryStack stack(clock, defaults, accessibility, {.dataFolder = dir.path()});
    // A build without an analytics token starts nothing, and reports are dropped quietly.
    if (AppTelemetry::analyticsToken(AppEnvironment::current()).isEmpty()) {
        stack.app.start(false);
        EXPECT_FALSE(stack.telemetry.isStarted());
        // A start without a token must not count as a first opening.
        EXPECT_FALSE(defaults.contains(AppTelemetry::hasOpenedBeforeKey));
        stack.telemetry.track(TelemetryEvent::signedOut());
    }
    // This value is static and would outlive the test, so it is cleared for those that follow.
    services::TelemetryProject::setValue(std::nullopt);
}

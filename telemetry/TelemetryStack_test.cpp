#include "telemetry/TelemetryStack.h"

#include "core/UserDefaults.h"
#include "services/ControlPlaneTransport.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::testing;

TEST(TelemetryStack, IsTheProcessWideTelemetryWhileItLives) {
    QTemporaryDir dir;
    ManualClock clock;
    InMemoryUserDefaults defaults;
    Telemetry& idle = Telemetry::shared();
    {
        platform::InMemoryAccessibilityTrust accessibility;
        TelemetryStack stack(clock, defaults, accessibility, {.dataFolder = dir.path()});
        EXPECT_EQ(&Telemetry::shared(), &stack.telemetry);
        EXPECT_EQ(MacTelemetry::shared(), &stack.app);
        EXPECT_EQ(&MacLifecycleFacts::shared(), &stack.lifecycle);
        // A build without an analytics token starts nothing, and reports are dropped quietly.
        if (MacTelemetry::analyticsToken(AppEnvironment::current()).isEmpty()) {
            stack.app.start(false);
            EXPECT_FALSE(stack.telemetry.isStarted());
            EXPECT_FALSE(defaults.contains(MacTelemetry::hasOpenedBeforeKey));
            Telemetry::shared().track(TelemetryEvent::signedOut());
        }
    }
    EXPECT_EQ(&Telemetry::shared(), &idle);
    EXPECT_EQ(MacTelemetry::shared(), nullptr);
    TelemetryProject::setValue(std::nullopt);
}

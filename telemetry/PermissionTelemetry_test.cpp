/*
 * Drives the permission tracking with a hand-set clock, in-memory defaults and a trust state the
 * test chooses, then compares the resulting event lines and queued facts. The first two tests feed
 * readings as screens would and cover baselines, changes, refusals and timing. The last one starts
 * from a date already in the defaults, which stands for an ask made before a relaunch.
 */
#include "telemetry/PermissionTelemetry.h"

#include "core/UserDefaults.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/Telemetry.h"
#include "telemetry/testsupport/RecordedTelemetry.h"
#include "testing/ManualClock.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::telemetry;
using namespace orvelle::testing;
using AV = platform::AnalyticsValue;
using Fact = services::LifecycleFactsClient::Fact;
using FP = services::LifecycleFactsClient::Permission;

namespace {

const QDateTime t0InPermissionTelemetry = telemetryTestStart();

// Everything one scenario needs. Member order matters: the clock and defaults come first because
// the recorder is built from them, and the object under test comes last because it holds
// references to the others.
struct Permissions {
    ManualClock clock;
    InMemoryUserDefaults defaults;
    RecordedTelemetry recorded{clock, defaults};
    LifecycleFacts facts;  // no client: recorded facts stay in its queue, where the test reads them
    platform::InMemoryAccessibilityTrust accessibility;
    PermissionTelemetry permissions{recorded.telemetry, facts, defaults, clock, accessibility};
    // Runs after all members are built, so it sets the time the test starts from, not the time
    // they were constructed at.
    Permissions() { clock.setWallNow(t0InPermissionTelemetry); }
    // Each tracked event as "name permission context [action|seconds]".
    QStringList events() const {
        QStringList out;
        for (const auto& c : recorded.client->ofKind("track")) {
            QString line = c.name;
            // Keys an event lacks are left out of the line, so a grant has no action and only a
            // timed grant ends in a number.
            for (const char* key : {"permission_type", "context", "prompt_action"})
                if (c.properties.contains(key)) line += ' ' + std::get<QString>(c.properties.value(key));
            if (c.properties.contains("seconds_to_grant"))
                line += ' ' + QString::number(std::get<qint64>(c.properties.value("seconds_to_grant")));
            out << line;
        }
        return out;
    }
};

}  // namespace

TEST(PermissionTelemetry, TransitionsSeenOnTheScreens) {
    Permissions p;
    p.permissions.observe(false, true, PermissionContext::onboarding);  // baseline: nothing to say
    p.permissions.viewed(PermissionType::accessibility, PermissionContext::onboarding);
    // The ask is stored under the time of the first view; the second view below moves it on by 30
    // seconds.
    EXPECT_EQ(p.defaults.date(PermissionTelemetry::pendingAccessibilityKey), t0InPermissionTelemetry);
    p.clock.setWallNow(t0InPermissionTelemetry.addSecs(30));
    p.permissions.viewed(PermissionType::accessibility, PermissionContext::onboarding);  // the later ask counts
    // Accessibility goes from on to off and is reported as switched off. The microphone was off
    // before, so it stays silent. The ask survives this refusal and still times the grant below.
    p.permissions.observe(false, false, PermissionContext::onboarding);
    // 72.9 seconds after the start is 42.9 after the second ask, which is cut to the 42 expected
    // below. Counting from the first ask would give 72.
    p.clock.setWallNow(t0InPermissionTelemetry.addMSecs(72'900));
    p.permissions.observe(true, true, PermissionContext::onboarding);  // both at once: microphone first
    EXPECT_EQ(p.events(), (QStringList{"Permission_viewed accessibility onboarding",
                                       "Permission_viewed accessibility onboarding",
                                       "Permission_denied accessibility onboarding switched_off",
                                       "Permission_granted microphone onboarding",
                                       "Permission_granted accessibility onboarding 42"}));
    // The grant removed the stored ask, so a later relaunch would not report it again.
    EXPECT_FALSE(p.defaults.contains(PermissionTelemetry::pendingAccessibilityKey));
    EXPECT_EQ(p.facts.pending(), (QList<Fact>{Fact::permissionDenied(FP::accessibility),
                                              Fact::permissionGranted(FP::microphone),
                                              Fact::permissionGranted(FP::accessibility)}));
    EXPECT_EQ(p.recorded.client->ofKind("set").size(), 0);  // no profile updates while signed out
}

TEST(PermissionTelemetry, RefusalsAndScreensComingBack) {
    Permissions p;
    p.permissions.observe(false, false, PermissionContext::onboarding);
    p.permissions.viewed(PermissionType::microphone, PermissionContext::onboarding);
    // Reports the refusal itself and leaves the baseline at off, which is why the next reading
    // adds no second refusal.
    p.permissions.microphoneDenied(PermissionContext::onboarding);
    p.permissions.observe(false, false, PermissionContext::onboarding);  // still off: nothing more
    p.permissions.forgetObservation(PermissionContext::onboarding);
    // The microphone is on now, but with the old reading forgotten there is nothing to compare it
    // with, so no grant is reported.
    p.permissions.observe(true, false, PermissionContext::onboarding);  // a new baseline, whatever changed
    // In settings a grant carries no seconds, and still clears the ask.
    p.permissions.observe(false, false, PermissionContext::settings);
    // Settings had its own baseline of off, so this is a grant there even though onboarding
    // already saw the microphone on. It also clears the ask made during onboarding, since asks are
    // kept per permission and not per context.
    p.permissions.observe(true, false, PermissionContext::settings);
    EXPECT_EQ(p.permissions.askedAt(PermissionType::microphone), std::nullopt);
    p.permissions.observe(false, false, PermissionContext::settings);
    EXPECT_EQ(p.events(), (QStringList{"Permission_viewed microphone onboarding",
                                       "Permission_denied microphone onboarding dont_allow",
                                       "Permission_granted microphone settings",
                                       "Permission_denied microphone settings switched_off"}));
    // The refused prompt, the grant and the switch-off make one fact each; the view makes an event
    // but no fact.
    EXPECT_EQ(p.facts.pending().size(), 3);
    // A refused prompt with no screen open creates no baseline.
    p.permissions.forgetObservation(PermissionContext::onboarding);
    // The refusal is still reported; only the reading is missing, so the observe that follows sets
    // a fresh baseline.
    p.permissions.microphoneDenied(PermissionContext::onboarding);
    EXPECT_FALSE(p.permissions.observed(PermissionContext::onboarding).has_value());
    // A grant without a recorded ask carries no seconds.
    p.permissions.observe(false, false, PermissionContext::onboarding);
    // The onboarding ask was used up by the grant in settings, so even this onboarding grant has
    // nothing to be timed from.
    p.permissions.observe(true, false, PermissionContext::onboarding);
    EXPECT_EQ(p.events().last(), "Permission_granted microphone onboarding");
}

TEST(PermissionTelemetry, APendingAccessibilityGrantAcrossARelaunch) {
    // One relaunch: the trust state found, whether onboarding was finished, the age of the stored
    // ask in seconds, and what should come of it.
    struct Case {
        bool trusted;
        bool onboardingComplete;
        qint64 age;
        QString event;  // empty: none
        bool keyStays;
    };
    // The first two differ only in the onboarding flag, which picks the context and with it
    // whether seconds are sent. The last two stand on either side of the lifetime: 86401 seconds
    // is too old and drops the key, exactly 86400 keeps it.
    const QList<Case> cases = {
        {true, false, 3600, "Permission_granted accessibility onboarding 3600", false},
        {true, true, 3600, "Permission_granted accessibility settings", false},
        {false, false, 86401, "", false},
        {false, false, 86400, "", true},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, so that no event or stored key carries over to the next.
        Permissions p;
        p.accessibility.trusted = c.trusted;
        p.defaults.setBoolean(PermissionTelemetry::onboardingCompleteKey, c.onboardingComplete);
        p.defaults.setDate(PermissionTelemetry::pendingAccessibilityKey, t0InPermissionTelemetry.addSecs(-c.age));
        p.permissions.resolvePendingGrant();
        EXPECT_EQ(p.events(), c.event.isEmpty() ? QStringList{} : QStringList{c.event}) << c.age;
        EXPECT_EQ(p.defaults.contains(PermissionTelemetry::pendingAccessibilityKey), c.keyStays) << c.age;
    }
    // Something other than a date is ignored and left in place.
    Permissions odd;
    // Trust is on, so a readable date would have led to a grant; the silence below comes from the
    // value alone.
    odd.accessibility.trusted = true;
    odd.defaults.setString(PermissionTelemetry::pendingAccessibilityKey, "yesterday");
    odd.permissions.resolvePendingGrant();
    EXPECT_TRUE(odd.events().isEmpty());
    EXPECT_TRUE(odd.defaults.contains(PermissionTelemetry::pendingAccessibilityKey));
}

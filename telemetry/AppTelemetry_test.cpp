/*
 * Runs a full set of telemetry objects against a recording analytics client, an in-memory defaults
 * store and a manual clock, and checks the events, super properties and stored keys that result.
 * An AppTelemetryTest case builds a Launch over the fixture's clock and defaults, calls start,
 * moves wall time by hand between calls and then reads what the client recorded. The project name
 * that start sets is shared by the whole process, so these cases reset TelemetryProject to nullopt
 * before they end. The DeviceFacts case needs none of this and checks plain text conversions.
 */
#include "telemetry/AppTelemetry.h"

#include "core/UserDefaults.h"
#include "services/ControlPlaneTransport.h"
#include "telemetry/HealthTelemetry.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/PermissionTelemetry.h"
#include "telemetry/Telemetry.h"
#include "telemetry/testsupport/RecordedTelemetry.h"
#include "testing/ManualClock.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::telemetry;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using AV = platform::AnalyticsValue;

namespace {

// The wall times below are this start plus an offset, so expected durations and day counts can be
// worked out from the test alone.
const QDateTime t0 = telemetryTestStart();

// The values are picked so that the rules of the base properties show in the result: "+812"
// becomes the number 812, "12" becomes "12.0", the mixed-case model is lowercased, and "de_DE",
// being first in the list, gives the language "de".
DeviceFacts facts() {
    DeviceFacts f;
    f.appVersion = "1.4.0";
    f.appBuild = "+812";
    f.osVersionID = "12";
    f.region = "DE";
    f.model = "ThinkPad X1 Carbon";
    f.timezoneID = "Europe/Berlin";
    f.preferredLanguages = {"de_DE", "en-US"};
    return f;
}

// One launch of the application's telemetry over a store of defaults that outlives it.
struct Launch {
    ManualClock& clock;
    InMemoryUserDefaults& defaults;
    QString token;
    // Read through the isApplicationActive function whenever that is called, so a test can change
    // the answer without sending the app object a resign or activate call.
    bool active = true;
    // The client is owned by telemetry, which takes the unique_ptr from the factory. This pointer
    // only serves to look at the recorded calls and stays null until a client has been made.
    RecordingAnalyticsClient* client = nullptr;
    // Members are built in the order written and destroyed in reverse, so telemetry must stay
    // above health, permissions and app, which are given a reference to it.
    Telemetry telemetry{clock, defaults, [this](const QString&) {
                            auto c = std::make_unique<RecordingAnalyticsClient>();
                            client = c.get();
                            return c;
                        }};
    LifecycleFacts lifecycle;
    HealthTelemetry health{telemetry, defaults, clock, nullptr};
    platform::InMemoryAccessibilityTrust accessibility;
    PermissionTelemetry permissions{telemetry, lifecycle, defaults, clock, accessibility};
    // The braces fill Dependencies by position, so a field added or moved there must be matched
    // here. The token function ignores its environment and gives the same token for each.
    AppTelemetry app{{telemetry, defaults, clock, lifecycle, health, permissions, &facts,
                      [this](AppEnvironment) { return token; }, [this] { return active; },
                      QUrl("https://orvelle.example/terms"), QUrl("https://orvelle.example/privacy")}};

    Launch(ManualClock& c, InMemoryUserDefaults& d, QString t = "0123456789abcdef0123456789abcdef")
        : clock(c), defaults(d), token(std::move(t)) {}

    QStringList tracked() const { return client ? client->trackedNames() : QStringList{}; }
    // Searches from the newest call backwards, so a name tracked several times gives its latest
    // properties. A name that was not tracked gives an empty map, which fails a comparison with
    // expected properties. Unlike tracked, it needs a client to exist already.
    platform::AnalyticsProperties last(const QString& name) const {
        for (auto it = client->calls.rbegin(); it != client->calls.rend(); ++it)
            if (it->op == "track" && it->name == name) return it->properties;
        return {};
    }
};

// The clock and the store live here and not in Launch, so that a second Launch in one test finds
// what the first one stored, as after a restart.
struct AppTelemetryTest : ::testing::Test {
    ManualClock clock;
    InMemoryUserDefaults defaults;
    AppTelemetryTest() { clock.setWallNow(t0); }
};

}  // namespace

// The project name is set even without a token, while the first-open and session keys stay
// unwritten, so this launch leaves no mark of having been the first.
TEST_F(AppTelemetryTest, WithoutATokenNothingStarts) {
    services::TelemetryProject::setValue(std::nullopt);
    Launch l(clock, defaults, "");
    l.app.start(false);
    EXPECT_EQ(services::TelemetryProject::value(), "production");
    EXPECT_FALSE(l.telemetry.isStarted());
    EXPECT_FALSE(defaults.contains(AppTelemetry::hasOpenedBeforeKey));
    EXPECT_FALSE(defaults.contains(AppTelemetry::firstOpenedAtKey));
    EXPECT_FALSE(defaults.contains(HealthTelemetry::sessionKey));
    services::TelemetryProject::setValue(std::nullopt);
}

// Three launches share one store. The first writes the first-open date and the later ones count
// whole days from it: 23 hours give 0, and 3 days and 60 seconds give 3. The inner block destroys
// the first launch before the second is built.
TEST_F(AppTelemetryTest, FirstAndReturningLaunches) {
    {
        Launch first(clock, defaults);
        first.app.start(false);
        EXPECT_EQ(first.tracked(), QStringList{"App_opened"});
        EXPECT_EQ(first.last("App_opened"), (platform::AnalyticsProperties{{"launch_type", QString("first_open")}}));
        EXPECT_EQ(first.client->supers.value("device_model"), AV(QString("thinkpad x1 carbon")));
        EXPECT_EQ(first.client->supers.value("device_language"), AV(QString("de")));
        EXPECT_EQ(first.client->supers.value("os_version"), AV(QString("12.0")));
        EXPECT_EQ(first.client->supers.value("app_build"), AV(qint64(812)));
        EXPECT_EQ(first.client->supers.value("platform"), AV(QString("linux")));
        EXPECT_EQ(defaults.date(AppTelemetry::firstOpenedAtKey), t0);
        EXPECT_TRUE(defaults.dictionary(HealthTelemetry::sessionKey).has_value());
        services::TelemetryProject::setValue(std::nullopt);
    }
    clock.setWallNow(t0.addSecs(23 * 3600));
    Launch second(clock, defaults);
    second.app.start(true);
    EXPECT_EQ(second.last("App_opened"),
              (platform::AnalyticsProperties{{"launch_type", QString("returning")}, {"days_since_first_open", qint64(0)}}));
    EXPECT_EQ(second.client->supers.value("is_logged_in"), AV(true));
    clock.setWallNow(t0.addSecs(3 * 86400 + 60));
    Launch third(clock, defaults);
    third.app.start(true);
    EXPECT_EQ(third.last("App_opened").value("days_since_first_open"), AV(qint64(3)));
    services::TelemetryProject::setValue(std::nullopt);
}

// Time on a screen is counted while the application is active, added up over interruptions, and
// sent when the screen is left, the main window closes or the application ends.
TEST_F(AppTelemetryTest, ScreensAndActiveTimeOnThem) {
    Launch l(clock, defaults);
    l.app.start(false);
    l.app.screenViewed(TelemetryScreen::dashboard);
    l.app.screenViewed(TelemetryScreen::dashboard);  // a repeat says nothing
    clock.setWallNow(t0.addMSecs(600));
    l.app.screenViewed(TelemetryScreen::history);  // 0.6 s: no time spent
    clock.setWallNow(t0.addMSecs(1100));
    l.app.applicationDidResignActive();  // 0.5 s banked
    clock.setWallNow(t0.addSecs(100));
    // The 98.9 s between resigning and this call are not counted; timing of history goes on from
    // here.
    l.app.applicationDidBecomeActive();
    clock.setWallNow(t0.addMSecs(101'100));  // 1.0 s more: 1.5 s in all
    l.app.windowWillClose("settings");      // another window: nothing
    l.app.windowWillClose("main-window");
    l.app.screenViewed(TelemetryScreen::history);  // reported again, without a previous screen
    // Only the answer of isApplicationActive changes, with no resign call, so history is still
    // timed up to the next view: from 101.1 s to 200 s is 98.9 s, sent as 99.
    l.active = false;
    clock.setWallNow(t0.addSecs(200));
    l.app.screenViewed(TelemetryScreen::account);  // inactive: no time until it becomes active
    clock.setWallNow(t0.addSecs(300));
    l.app.applicationDidBecomeActive();
    clock.setWallNow(t0.addMSecs(302'400));
    // Ending the application closes the running screen time: account was active from 300 s to
    // 302.4 s, which is sent as 2.
    l.app.appWillTerminate();

    QStringList lines;
    for (const auto& c : l.client->ofKind("track")) {
        if (c.name == "Screen_viewed")
            lines << "view " + std::get<QString>(c.properties.value("screen_name")) +
                         (c.properties.contains("previous_screen")
                              ? " after " + std::get<QString>(c.properties.value("previous_screen"))
                              : QString());
        if (c.name == "Time_spent")
            lines << QString("spent %1 %2")
                         .arg(std::get<QString>(c.properties.value("screen_name")))
                         .arg(std::get<qint64>(c.properties.value("duration_seconds")));
    }
    // The first stay on history is 0.5 s plus 1.1 s, and these 1.6 s are sent as 2, so durations
    // are rounded and not cut. The order matters too: the time spent on a screen is sent before
    // the view of the next one.
    EXPECT_EQ(lines, (QStringList{"view dashboard", "view history after dashboard", "spent history 2", "view history",
                                  "spent history 99", "view account after history", "spent account 2"}));
    EXPECT_FALSE(defaults.contains(HealthTelemetry::sessionKey));  // a clean exit
    // The flush must come after the last Time_spent, or that event could still be queued when the
    // process ends.
    EXPECT_EQ(l.client->ops().last(), "flush");
    services::TelemetryProject::setValue(std::nullopt);
}

TEST_F(AppTelemetryTest, OnboardingStepsAndCompletion) {
    Launch l(clock, defaults);
    l.app.start(false);
    for (auto step : {OnboardingStep::speak, OnboardingStep::permissions, OnboardingStep::languages,
                      OnboardingStep::tone, OnboardingStep::translate, OnboardingStep::connectTools})
        l.app.onboardingStepViewed(step);
    QStringList screens;
    for (const auto& c : l.client->ofKind("track"))
        if (c.name == "Screen_viewed") screens << std::get<QString>(c.properties.value("screen_name"));
    // Six steps give four views, since a step whose screen is already the last one viewed adds no
    // event.
    EXPECT_EQ(screens, (QStringList{"intro", "permissions", "tone_demo", "connectors"}));
    EXPECT_EQ(l.last("Screen_viewed").value("step_index"), AV(qint64(14)));
    EXPECT_EQ(defaults.date(AppTelemetry::onboardingStartedAtKey), t0);

    clock.setWallNow(t0.addMSecs(95'700));
    l.app.tutorialDictationCompleted = true;
    l.app.onboardingCompleted(std::nullopt, 1, 2);  // no user: nothing, but the start and flags go
    EXPECT_FALSE(l.tracked().contains("Onboarding_completed"));
    EXPECT_FALSE(l.app.tutorialDictationCompleted);
    // The call without a user removed the start date, so it is put back to give the duration a
    // beginning. With the clock at 95.7 s the event says 95: the total is cut to whole seconds,
    // unlike the time spent on a screen.
    defaults.setDate(AppTelemetry::onboardingStartedAtKey, t0);
    l.app.tutorialOptimisationCompleted = true;
    l.app.onboardingCompleted(QString("user-1"), 1, 2);
    EXPECT_EQ(l.last("Onboarding_completed"),
              (platform::AnalyticsProperties{{"total_duration_seconds", qint64(95)},
                                             {"connectors_count", qint64(1)},
                                             {"permissions_granted", qint64(2)},
                                             {"tutorial_dictation_completed", false},
                                             {"tutorial_optimisation_completed", true}}));
    EXPECT_EQ(l.lifecycle.pending(), QList<services::LifecycleFactsClient::Fact>{services::LifecycleFactsClient::Fact::onboardingCompleted()});
    // The start date and a flag are set again to show that a call which sends nothing, because
    // this user was already reported, still clears both and leaves nothing over for a later
    // onboarding.
    defaults.setDate(AppTelemetry::onboardingStartedAtKey, t0);
    l.app.tutorialDictationCompleted = true;
    l.app.onboardingCompleted(QString("user-1"), 3, 2);  // once per user
    EXPECT_EQ(l.tracked().count("Onboarding_completed"), 1);
    EXPECT_FALSE(defaults.contains(AppTelemetry::onboardingStartedAtKey));
    EXPECT_FALSE(l.app.tutorialDictationCompleted);
    // Once onboarding is complete, showing the intro again does not restart its clock.
    defaults.setBoolean(AppTelemetry::onboardingCompleteKey, true);
    l.app.screenViewed(TelemetryScreen::welcome);
    EXPECT_FALSE(defaults.contains(AppTelemetry::onboardingStartedAtKey));
    services::TelemetryProject::setValue(std::nullopt);
}

TEST_F(AppTelemetryTest, SignInSignUpAndSignOut) {
    Launch l(clock, defaults);
    l.app.start(false);
    l.app.accountChanged(std::nullopt);  // never identified: no reset
    EXPECT_TRUE(l.client->ofKind("reset").isEmpty());
    l.app.pendingSignInMethod = AuthMethod::google;
    l.app.accountChanged(AppTelemetry::User{"user-1", "ann@orvelle.invalid"});
    // The same user again counts as no change, so there is still one identify call.
    l.app.accountChanged(AppTelemetry::User{"user-1", "ann@orvelle.invalid"});
    EXPECT_EQ(l.client->ofKind("identify").size(), 1);
    EXPECT_EQ(l.client->supers.value("is_internal"), AV(true));
    // The method is used up by this sign-in and cannot be credited to a later one, yet the signup
    // event that is still waiting carries it.
    EXPECT_FALSE(l.app.pendingSignInMethod.has_value());
    // The signup event waits for signupReportDelay, which is 10 s: nothing may be sent after 9 s,
    // and the tenth second brings it.
    clock.advance(9s);
    EXPECT_FALSE(l.tracked().contains("Signup_completed"));
    clock.setWallNow(t0.addSecs(10));
    clock.advance(1s);
    EXPECT_EQ(l.last("Signup_completed"), (platform::AnalyticsProperties{{"method", QString("google")}}));
    EXPECT_EQ(l.client->supers.value("is_logged_in"), AV(true));
    EXPECT_EQ(l.client->ofKind("setOnce").size(), 2);  // signup date and method, while signed in
    // A reset needs an earlier identify, so this sign-out causes one while the sign-out at the
    // start of the test did not.
    l.app.accountChanged(std::nullopt);
    EXPECT_EQ(l.client->ofKind("reset").size(), 1);
    services::TelemetryProject::setValue(std::nullopt);
}

TEST_F(AppTelemetryTest, TonesLinksConnectorsAndAccountDeletion) {
    Launch l(clock, defaults);
    l.app.start(false);
    l.app.toneSelected("  FORMAL ", QString("formal"), ToneSource::notch);  // the same tone: nothing
    // A previous tone outside the known ones is left out of the event while the new tone is still
    // reported. An unknown new tone, such as "loud" below, sends nothing at all.
    l.app.toneSelected("Formal", QString("sarcastic"), ToneSource::dashboard);
    EXPECT_EQ(l.last("Tone_selected"), (platform::AnalyticsProperties{{"tone", QString("formal")},
                                                                     {"source", QString("dashboard")}}));
    // Names are trimmed and lowercased first, so "Urgent" with a line break after it is reported
    // as "urgent".
    l.app.toneSelected("casual", QString("Urgent\n"), ToneSource::keyboard);
    EXPECT_EQ(l.last("Tone_selected").value("previous_tone"), AV(QString("urgent")));
    l.app.toneSelected("loud", std::nullopt, ToneSource::notch);
    l.app.tonePreviewed("loud");
    l.app.tonePreviewed(" casual");
    EXPECT_EQ(l.tracked().count("Tone_selected"), 2);
    EXPECT_EQ(l.tracked().count("Tone_previewed"), 1);

    l.app.legalLinkClicked(QUrl("https://orvelle.example/privacy"), LegalSurface::account);
    // This address is neither of the two given to Launch, so it sends no event and the count below
    // stays at 1.
    l.app.legalLinkClicked(QUrl("https://orvelle.example/other"), LegalSurface::signIn);
    EXPECT_EQ(l.last("Legal_link_clicked"), (platform::AnalyticsProperties{{"link", QString("privacy_policy")},
                                                                          {"surface", QString("account")}}));
    EXPECT_EQ(l.tracked().count("Legal_link_clicked"), 1);

    using O = services::ConnectionsModel::Outcome;
    // The context follows onboardingCompleteKey at the time of the outcome: this call comes before
    // the key is set and says onboarding, the connected one comes after it and says dashboard.
    l.app.connectorOutcome("Google Drive", {O::Kind::connectStarted, std::nullopt}, 0);
    defaults.setBoolean(AppTelemetry::onboardingCompleteKey, true);
    l.app.connectorOutcome("Google Drive", {O::Kind::connected, std::nullopt}, 2);
    l.app.connectorOutcome("slack", {O::Kind::cancelled, std::nullopt}, 2);
    l.app.connectorOutcome("slack", {O::Kind::failed, std::nullopt}, 2);
    l.app.connectorOutcome("slack", {O::Kind::disconnected, std::nullopt}, 1);
    l.app.connectorOutcome("slack", {O::Kind::syncFailed, services::ControlPlaneFailure::unexpectedStatus(429)}, 1);
    EXPECT_EQ(l.last("Connector_connect_started").value("context"), AV(QString("onboarding")));
    EXPECT_EQ(l.last("Connector_connected").value("context"), AV(QString("dashboard")));
    EXPECT_EQ(l.last("Error_occurred"), (platform::AnalyticsProperties{{"type", QString("connector_sync_failed")},
                                                                      {"error_code", QString("http_429")},
                                                                      {"severity", QString("warning")}}));
    // A status goes into the code as its number, and unavailable gives http_503 whatever its text
    // is. A transport failure is "network" when the connection failed but "other" for a server
    // error.
    const QList<std::pair<services::ControlPlaneFailure, QString>> codes = {
        {services::ControlPlaneFailure::transport(TransportError::connectionFailed()), "network"},
        {services::ControlPlaneFailure::transport(TransportError::serverError("x")), "other"},
        {services::ControlPlaneFailure::unavailable("busy"), "http_503"},
        {services::ControlPlaneFailure::unexpectedStatus(500), "http_500"},
        {services::ControlPlaneFailure::conflict("c"), "other"},
        {services::ControlPlaneFailure::malformedResponse(), "other"},
    };
    for (const auto& [failure, code] : codes) EXPECT_EQ(AppTelemetry::connectorErrorCode(failure).wireValue(), code);

    // No connections model was set on this launch, so the number of connected tools falls back to
    // 0.
    l.app.accountDeleted();
    EXPECT_EQ(l.last("Account_deleted"), (platform::AnalyticsProperties{{"connectors_count", qint64(0)}}));
    EXPECT_EQ(l.client->ops().last(), "flush");
    services::TelemetryProject::setValue(std::nullopt);
}

// Version parts are read as numbers, which drops leading zeros: "22.04" gives "22.4". A patch of 0
// is left out, so "6.1.0" gives "6.1".
TEST(DeviceFacts, BaseFromWhatTheSystemSays) {
    EXPECT_EQ(DeviceFacts::osVersion("12"), "12.0");
    EXPECT_EQ(DeviceFacts::osVersion("22.04"), "22.4");
    EXPECT_EQ(DeviceFacts::osVersion("6.1.5"), "6.1.5");
    EXPECT_EQ(DeviceFacts::osVersion("6.1.0"), "6.1");
    EXPECT_EQ(DeviceFacts::osReleaseVersionID("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n"), "12");
    // With no facts at all the text properties fall back to "unknown", while the build number is
    // left unset because it has no such value.
    DeviceFacts none;
    const TelemetryBase b = none.base(false);
    EXPECT_EQ(b.appVersion, "unknown");
    EXPECT_EQ(b.appBuild, std::nullopt);
    EXPECT_EQ(b.country, "unknown");
    EXPECT_EQ(b.deviceModel, "unknown");
    EXPECT_EQ(b.deviceLanguage, "unknown");
    DeviceFacts odd = facts();
    // "1.2" is not a whole number, so the build is dropped and not shortened to 1.
    odd.appBuild = "1.2";
    EXPECT_EQ(odd.base(true).appBuild, std::nullopt);
    EXPECT_EQ(odd.base(true).timezone, "europe/berlin");
    EXPECT_EQ(odd.base(true).country, "de");
    // This machine gives an answer for every field, whatever it is.
    const TelemetryBase here = DeviceFacts::current().base(false);
    EXPECT_FALSE(here.osVersion.isEmpty());
    EXPECT_FALSE(here.deviceModel.isEmpty());
    // The model differs between machines, so only its lowercase form can be checked; the fallback
    // "unknown" meets that as well.
    EXPECT_EQ(here.deviceModel, here.deviceModel.toLower());
}

/*
 * Pins down what events turn into on the wire: names, property maps, profile updates, super
 * properties and insert keys. Events are built through the factories or a payload struct and their
 * results compared with literal expectations, so a renamed key or enum text fails here. The cases
 * share a fixed identifier and time, which keeps the expected keys and dates constant. Equality of
 * values and events is tested separately, because the other comparisons depend on it being strict
 * about kinds and times.
 */
#include "core/TelemetryEvent.h"

#include <QTimeZone>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using V = TelemetryValue;
using P = ProfileUpdate;

namespace {
// Given in upper case with braces, so the comparison with idText also shows that the braces are
// dropped and the letters lowered.
const QUuid id("{0E3B5C2A-1F4D-4A6B-9C8D-7E6F5A4B3C2D}");
// Written out instead of derived from the identifier, so that a change in the formatting cannot
// alter both sides of a comparison.
const QString idText = "0e3b5c2a-1f4d-4a6b-9c8d-7e6f5a4b3c2d";
// The last 900 milliseconds matter: they show whether a key built from this time is cut to the
// second or rounded up.
const QDateTime eventTime = QDateTime::fromMSecsSinceEpoch(1700000000900, Qt::UTC);

// Leaves open only what changes the outcome, namely the context, the identifier and the word
// count. The duration of 1.25 has an exact binary form, so it can be compared for equality.
TelemetryEvent completed(TelemetryContext context, std::optional<QUuid> dictation, qint64 words = 12) {
    return TelemetryEvent::dictationCompleted(context, dictation, 1.25, words, 340,
                                              TargetApp{QStringLiteral("com.apple.Notes")}, Delivery::typed, eventTime);
}
}  // namespace

// Checks each name together with the complete map, so an unexpected extra property fails as much
// as a missing one.
TEST(TelemetryEvent, NamesAndPropertyMaps) {
    struct Case {
        TelemetryEvent event;
        QString name;
        TelemetryProperties properties;
    };
    // Several entries leave optional values empty and expect the key to be gone. The history
    // screen has no onboarding step and thus no step_index, while permissions is the fifth desktop
    // step. Some properties are constants with no payload member behind them, such as the "app"
    // surface and the "unknown" cancel stage. The connector entries pass a count and expect it not
    // to be in the map.
    const QList<Case> cases = {
        {TelemetryEvent::appOpened(LaunchType::firstOpen, std::nullopt), "App_opened",
         {{"launch_type", V::string("first_open")}}},
        {TelemetryEvent::screenViewed(TelemetryScreen::history, std::nullopt), "Screen_viewed",
         {{"screen_name", V::string("history")}}},
        {TelemetryEvent::screenViewed(TelemetryScreen::permissions, TelemetryScreen::intro), "Screen_viewed",
         {{"screen_name", V::string("permissions")}, {"step_index", V::integer(5)}, {"previous_screen", V::string("intro")}}},
        {TelemetryEvent::timeSpent(TelemetryScreen::dashboard, 7), "Time_spent",
         {{"surface", V::string("app")}, {"screen_name", V::string("dashboard")}, {"duration_seconds", V::integer(7)}}},
        {TelemetryEvent::signupCancelled(AuthMethod::google), "Signup_cancelled",
         {{"method", V::string("google")}, {"cancel_stage", V::string("unknown")}}},
        {TelemetryEvent::signupCompleted(AuthMethod::email, std::nullopt, eventTime), "Signup_completed",
         {{"method", V::string("email")}}},
        {TelemetryEvent::permissionDenied(PermissionType::microphone, PermissionContext::settings, PromptAction::switchedOff),
         "Permission_denied",
         {{"permission_type", V::string("microphone")}, {"context", V::string("settings")},
          {"prompt_action", V::string("switched_off")}}},
        {TelemetryEvent::dictationStarted(TelemetryContext::live, id), "Dictation_started",
         {{"context", V::string("live")}, {"dictation_id", V::string(idText)}}},
        {completed(TelemetryContext::tutorial, std::nullopt), "Dictation_completed",
         {{"context", V::string("tutorial")}, {"duration_seconds", V::number(1.25)}, {"word_count", V::integer(12)},
          {"stt_latency_ms", V::integer(340)}, {"target_app", V::string("com.apple.Notes")},
          {"delivery", V::string("typed")}}},
        {TelemetryEvent::dictationFailed(FailureType::speech, TelemetryContext::live, DictationErrorCode::noSpeech, 0.5,
                                         std::nullopt),
         "Dictation_failed",
         {{"type", V::string("speech")}, {"context", V::string("live")}, {"error_code", V::string("no_speech")},
          {"duration_seconds", V::number(0.5)}}},
        {TelemetryEvent::connectorConnected(ConnectorKey::slack, ConnectorContext::dashboard, 3), "Connector_connected",
         {{"connector", V::string("slack")}, {"context", V::string("dashboard")}}},
        {TelemetryEvent::connectorDisconnected(ConnectorKey::gmail, 0), "Connector_disconnected",
         {{"connector", V::string("gmail")}}},
        {TelemetryEvent::appUninstalled(std::nullopt, std::nullopt), "App_uninstalled", {}},
        {TelemetryEvent::appCrashed(CrashReport{}, eventTime), "App_crashed", {}},
        {TelemetryEvent::appCrashed(CrashReport{TelemetryScreen::dashboard, 59, std::nullopt, 11, 812}, eventTime), "App_crashed",
         {{"last_screen", V::string("dashboard")}, {"session_duration_seconds", V::integer(59)}, {"signal", V::integer(11)},
          {"crashed_app_build", V::integer(812)}}},
        {TelemetryEvent::errorOccurred(ErrorType::hang, ErrorCode::seconds(3), ErrorSeverity::warning), "Error_occurred",
         {{"type", V::string("hang")}, {"error_code", V::string("3s")}, {"severity", V::string("warning")}}},
        {TelemetryEvent::onboardingCompleted(OnboardingSummary{std::nullopt, 2, 1, true, false}, eventTime), "Onboarding_completed",
         {{"connectors_count", V::integer(2)}, {"permissions_granted", V::integer(1)},
          {"tutorial_dictation_completed", V::boolean(true)}, {"tutorial_optimisation_completed", V::boolean(false)}}},
        {TelemetryEvent(TelemetryEvents::AIConsentGiven{PermissionContext::onboarding}), "AI_consent_given",
         {{"context", V::string("onboarding")}}},
        {TelemetryEvent::codeRequested(), "Code_requested", {}},
        {TelemetryEvent::accountDeletionViewed(), "Account_deletion_viewed", {}},
    };
    // Properties are requested without a platform, so the step indexes in the table are the
    // desktop ones. EXPECT lets the loop go on after a mismatch, and the name added to the message
    // tells which entry failed.
    for (const Case& c : cases) {
        EXPECT_EQ(c.event.name(), c.name);
        EXPECT_EQ(c.event.properties(), c.properties) << c.name.toStdString();
    }
    // The step index follows the reporting platform.
    EXPECT_EQ(TelemetryEvent::screenViewed(TelemetryScreen::connectors, std::nullopt)
                  .properties(TelemetryPlatform::ios)
                  .value("step_index"),
              V::integer(17));
}

// Equality compares the kind before the content, which the expectations above and below rely on to
// catch a number sent as text.
TEST(TelemetryEvent, ValuesKeepTheirKind) {
    EXPECT_NE(V::integer(1), V::number(1.0));
    EXPECT_NE(V::string("1"), V::integer(1));
    // The second time is the same instant expressed one hour east of UTC. date() converts to UTC,
    // so both store the same value.
    EXPECT_EQ(V::date(eventTime), V::date(eventTime.toTimeZone(QTimeZone(3600))));
    // The two events differ by one second in their time and in nothing else, which shows that a
    // member absent from the properties still takes part in equality.
    EXPECT_NE(completed(TelemetryContext::live, id), TelemetryEvent::dictationCompleted(
                                                          TelemetryContext::live, id, 1.25, 12, 340,
                                                          TargetApp{QStringLiteral("com.apple.Notes")},
                                                          Delivery::typed, eventTime.addSecs(1)));
}

// Covers the effects beyond the event itself. The lists are compared in order, so swapping two
// updates fails the test.
TEST(TelemetryEvent, ProfileUpdatesSuperPropertiesAndKeys) {
    // Tutorial dictations must not touch the profile, or practice runs would raise the live
    // totals.
    EXPECT_TRUE(completed(TelemetryContext::tutorial, id).profileUpdates().isEmpty());
    // The first date is set once, so later dictations leave it alone, while the counters grow by 1
    // and by the 12 words. Increments are doubles, hence 12.0.
    EXPECT_EQ(completed(TelemetryContext::live, id).profileUpdates(),
              (QList<P>{P::setOnce("first_live_dictation_at", V::date(eventTime)), P::increment("total_live_dictations", 1.0),
                        P::increment("total_live_words", 12.0)}));
    // A refusal writes false explicitly instead of leaving the attribute unset.
    EXPECT_EQ(TelemetryEvent::permissionDenied(PermissionType::microphone, PermissionContext::onboarding,
                                               PromptAction::dontAllow)
                  .profileUpdates(),
              QList<P>{P::set("mic_access", V::boolean(false))});
    // The 4 seconds until the grant belong to the event and leave no trace in the profile.
    EXPECT_EQ(TelemetryEvent::permissionGranted(PermissionType::accessibility, PermissionContext::settings, 4)
                  .profileUpdates(),
              QList<P>{P::set("accessibility_access", V::boolean(true))});
    // The connector leaves the list first and the count is then set to the total passed in, here
    // 0.
    EXPECT_EQ(TelemetryEvent::connectorDisconnected(ConnectorKey::gmail, 0).profileUpdates(),
              (QList<P>{P::remove("connected_apps", "gmail"), P::set("connectors_count", V::integer(0))}));
    // The item is added as a set member, so reconnecting the same connector does not list it
    // twice.
    EXPECT_EQ(TelemetryEvent::connectorConnected(ConnectorKey::googleDrive, ConnectorContext::onboarding, 2).profileUpdates(),
              (QList<P>{P::unionWith("connected_apps", "google_drive"), P::set("connectors_count", V::integer(2))}));
    EXPECT_EQ(TelemetryEvent::signupCompleted(AuthMethod::apple, true, eventTime).profileUpdates(),
              (QList<P>{P::setOnce("signup_date", V::date(eventTime)), P::setOnce("auth_method", V::string("apple"))}));
    EXPECT_EQ(TelemetryEvent::optimisationCompleted(TelemetryContext::tutorial, id, InputSource::dictation, 3,
                                                    RewriteDelivery::replaced)
                  .profileUpdates(),
              QList<P>{});
    // Starting a connection changes nothing yet; the profile waits for the connected event.
    EXPECT_TRUE(TelemetryEvent::connectorConnectStarted(ConnectorKey::slack, ConnectorContext::dashboard)
                    .profileUpdates()
                    .isEmpty());

    // The logged-in mark is expected even though it is unknown whether the user is new.
    EXPECT_EQ(TelemetryEvent::signupCompleted(AuthMethod::apple, std::nullopt, eventTime).superProperties(),
              (TelemetryProperties{{"is_logged_in", V::boolean(true)}}));
    // The result is an empty optional, not an empty map.
    EXPECT_EQ(completed(TelemetryContext::live, id).superProperties(), std::nullopt);

    // The prefix names the event, so the start and the completion of one dictation share an
    // identifier but not a key.
    EXPECT_EQ(TelemetryEvent::dictationStarted(TelemetryContext::live, id).dedupeKey(), "dictation_started:" + idText);
    EXPECT_EQ(completed(TelemetryContext::live, id).dedupeKey(), "dictation_completed:" + idText);
    // With no identifier there is nothing to tell occurrences apart, so no key is made.
    EXPECT_EQ(completed(TelemetryContext::live, std::nullopt).dedupeKey(), std::nullopt);
    // 1700000000900 milliseconds become 1700000000 seconds; rounding would give 1700000001.
    EXPECT_EQ(TelemetryEvent::appCrashed({}, eventTime).dedupeKey(), "app_crashed:1700000000");
    EXPECT_EQ(TelemetryEvent::signedOut().dedupeKey(), std::nullopt);
}

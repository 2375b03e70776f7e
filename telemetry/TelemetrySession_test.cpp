/*
 * Drives one launch through the real front, telemetry core and HTTP analytics client, with two
 * local servers answering for the network. The calls pass through the launch hold into the
 * client's queue, which fills while ingestion is offline and drains once it is back. Timers run on
 * a manual clock while replies arrive in real time, so the steps alternate between advancing the
 * clock and waiting for a condition.
 */
#include "core/UserDefaults.h"
#include "platform/HttpAnalyticsClient.h"
#include "telemetry/DownloadAttribution.h"
#include "telemetry/HealthTelemetry.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/PermissionTelemetry.h"
#include "telemetry/AppTelemetry.h"
#include "telemetry/Telemetry.h"
#include "telemetry/testsupport/ControlPlanePeer.h"
#include "telemetry/testsupport/RecordedTelemetry.h"
#include "testing/IngestionPeer.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::telemetry;
using namespace orvelle::testing;
using namespace std::chrono_literals;

// A first launch that starts offline, with the whole stack from the application's calls down to the
// ingestion service on loopback: what the service finally holds, and what it never sees.
TEST(TelemetrySession, AFirstLaunchOfflineArrivesOnceInOrderAndWithoutDictatedText) {
    const QDateTime t0 = telemetryTestStart();
    // These phrases are searched for in the upload bodies at the end. The events below take no
    // more than word counts from the transcript and the rewrite.
    const QString transcript = QStringLiteral("Meet Rosalind at the harbour café at noon");
    const QString selection = QStringLiteral("quarterly figures look grim");
    const QString rewrite = QStringLiteral("The quarterly figures are concerning");
    const QString dictionaryWord = QStringLiteral("Zephyrine");

    QTemporaryDir dir;
    ManualClock clock;
    clock.setWallNow(t0);
    // Starts out empty, which is what makes this launch a "first_open".
    InMemoryUserDefaults defaults;
    IngestionPeer ingestion;
    ControlPlanePeer controlPlane;
    // The install reply carries a 15-character id of letters, digits and hyphens, inside the
    // accepted 8 to 80. Other paths get an empty object.
    controlPlane.server.setHandler([](const HttpRequest& r) {
        if (r.path == u"/app/installs") return HttpReply::json(200, R"({"web_device_id":"web-device-0001"})");
        return HttpReply::json(200, "{}");
    });
    // Set when the factory runs. Telemetry owns the client, so this pointer is good only as long
    // as telemetry lives.
    platform::HttpAnalyticsClient* client = nullptr;
    // The factory captures the folder, the peer, the clock and the defaults by reference, so they
    // are declared before telemetry and destroyed after it.
    Telemetry telemetry(clock, defaults, [&](const QString& token) {
        platform::HttpAnalyticsClient::Options o;
        o.token = token;
        o.ingestionURL = QUrl(ingestion.baseUrl());
        o.storageFolder = dir.path();
        o.batchSize = 4;
        auto c = std::make_unique<platform::HttpAnalyticsClient>(o, clock, defaults);
        client = c.get();
        return c;
    });
    LifecycleFacts lifecycle;
    lifecycle.setClient(controlPlane.facts());
    // Null takes the place of the crash and hang source that TelemetryStack passes here.
    HealthTelemetry health(telemetry, defaults, clock, nullptr);
    platform::InMemoryAccessibilityTrust accessibility;
    PermissionTelemetry permissions(telemetry, lifecycle, defaults, clock, accessibility);
    AppTelemetry app({telemetry, defaults, clock, lifecycle, health, permissions,
                      [] {
                          DeviceFacts f;
                          f.appVersion = "1.4.0";
                          f.osVersionID = "12";
                          f.timezoneID = "Europe/Paris";
                          return f;
                      },
                      [](AppEnvironment) { return QStringLiteral("0123456789abcdef0123456789abcdef"); },
                      [] { return true; }, QUrl("https://orvelle.example/terms"), QUrl("https://orvelle.example/privacy")});
    // A fixed image path replaces the lister of mounted disk images, and 812 is the build number.
    DownloadAttribution attribution(telemetry, defaults, clock, [] { return QStringList{"/d/Orvelle-1.4-abcdefgh.dmg"}; },
                                 812);

    // Offline: every upload fails until the network comes back.
    ingestion.setOffline(true);

    // Launch: attribution holds telemetry while it looks for a token, then the front starts.
    attribution.start(controlPlane.attribution());
    // Must follow attribution.start: the opening events have to queue behind the hold, or they
    // would go out before the website device id is registered and miss the distinct_id checked
    // below.
    app.start(false);
    app.onboardingStepViewed(OnboardingStep::speak);
    // The manual clock stands still here, so the hold ends by attribution's release and not by its
    // timer. Sign-in has to wait for that, because a website device id is refused once anyone has
    // signed in.
    ASSERT_TRUE(waitUntil([&] { return !telemetry.holding(); }));

    // Sign-in, onboarding practice and a live dictation with an optimisation.
    app.pendingSignInMethod = AuthMethod::email;
    // The account change does not report the sign-up at once. A timer does, and the 10 s advance
    // below fires it, which puts Signup_completed ahead of the dictation.
    clock.setWallNow(t0.addSecs(20));
    app.accountChanged(AppTelemetry::User{"user-42", "ann@example.com"});
    clock.setWallNow(t0.addSecs(30));
    clock.advance(10s);  // the sign-up report
    // One id serves both starts and the completion. The insert id joins the event name and this
    // id, so the two starts share a key while the completion has its own.
    const QUuid dictation = QUuid::createUuid();
    telemetry.track(TelemetryEvent::dictationStarted(TelemetryContext::live, dictation));
    // Eight words; the count is sent in place of the text.
    const qint64 words = transcript.split(u' ').size();
    // The window class matches no known application, so it is reported as "other" and the class
    // name itself must not appear in an upload.
    telemetry.track(TelemetryEvent::dictationCompleted(TelemetryContext::live, dictation, 2.5, words, 420,
                                                       TargetApp::fromWindowClass({QStringLiteral("org.example.secret-notes")}),
                                                       Delivery::typed, clock.wallNow()));
    telemetry.track(TelemetryEvent::optimisationStarted(TelemetryContext::live, std::nullopt, InputSource::typedText));
    telemetry.track(TelemetryEvent::optimisationCompleted(TelemetryContext::live, std::nullopt, InputSource::typedText,
                                                          rewrite.split(u' ').size(), RewriteDelivery::replaced));
    telemetry.track(TelemetryEvent::dictionaryWordAdded(TelemetryContext::live, DictionarySource::appScreen));
    app.toneSelected("Formal", QString("Casual"), ToneSource::notch);
    telemetry.track(TelemetryEvent::dictationStarted(TelemetryContext::live, dictation));  // a repeat, same key
    ASSERT_TRUE(waitUntil([&] { return client->waitingToRetry(); }));
    // The calls above make ten events, so a count above ten shows that profile updates are queued
    // as well.
    EXPECT_GT(client->queuedCount(), 10);

    // The network comes back: the next retry delivers everything.
    ingestion.setOffline(false);
    // Each round moves the clock past a retry delay, then waits until the queue is empty or
    // another retry is pending. Twelve rounds bound the loop, so a queue that never drains fails
    // the assertion below and does not hang the run.
    for (int round = 0; round < 12 && client->queuedCount() > 0; ++round) {
        clock.advance(std::chrono::minutes(10));
        ASSERT_TRUE(waitUntil([&] { return client->queuedCount() == 0 || client->waitingToRetry(); }));
    }
    ASSERT_EQ(client->queuedCount(), 0);

    const QStringList expected = {"App_opened", "Screen_viewed", "Signup_completed", "Dictation_started",
                                  "Dictation_completed", "Optimisation_started", "Optimisation_completed",
                                  "Dictionary_word_added", "Tone_selected", "Dictation_started"};
    EXPECT_EQ(ingestion.eventNames(), expected);
    // The service keeps one of the repeated start, by its key.
    QStringList kept;
    for (const auto& e : ingestion.uniqueEvents()) kept << e.value("event").toString();
    // The first nine names remain: the tenth is the repeated Dictation_started, dropped for its
    // key.
    EXPECT_EQ(kept, expected.mid(0, 9));

    const auto events = ingestion.events();
    // The index follows the expected list above: 0 is App_opened, 2 the sign-up, 3 and 4 the
    // dictation's start and completion.
    const auto props = [&](int i) { return events[i].value("properties").toObject(); };
    // Held at launch: stamped with the moment of the call, and anonymous under the website device id.
    EXPECT_EQ(props(0).value("time").toInteger(), t0.toMSecsSinceEpoch());
    EXPECT_EQ(props(0).value("launch_type"), "first_open");
    EXPECT_EQ(props(0).value("distinct_id"), "$device:web-device-0001");
    EXPECT_EQ(props(0).value("app_version"), "1.4.0");
    EXPECT_EQ(props(1).value("screen_name"), "intro");
    EXPECT_EQ(props(2).value("distinct_id"), "user-42");
    EXPECT_EQ(props(2).value("is_logged_in"), true);
    const QString id = dictation.toString(QUuid::WithoutBraces).toLower();
    EXPECT_EQ(props(3).value("$insert_id"), "dictation_started:" + id);
    EXPECT_EQ(props(4).value("$insert_id"), "dictation_completed:" + id);
    EXPECT_EQ(props(4).value("dictation_id"), id);
    EXPECT_EQ(props(4).value("target_app"), "other");
    EXPECT_EQ(props(4).value("word_count").toInt(), words);
    // Without a key the service could not recognise an event that a retry delivers twice.
    for (int i = 0; i < events.size(); ++i) EXPECT_FALSE(props(i).value("$insert_id").toString().isEmpty()) << i;

    // Gathers the operation names in arrival order. The "$distinct_id" and "$time" fields
    // accompany an update and are not operations, so they are skipped.
    QStringList operations;
    for (const auto& update : ingestion.peopleUpdates()) {
        EXPECT_EQ(update.value("$distinct_id"), "user-42");
        for (const QString& key : update.keys())
            if (key.startsWith('$') && key != "$distinct_id" && key != "$time") operations << key;
    }
    // "$unset" leads because signing in first removes the identifying profile fields; the closing
    // "$set" is the chosen tone.
    EXPECT_EQ(operations, (QStringList{"$unset", "$set_once", "$set_once", "$set_once", "$add", "$add", "$add",
                                       "$add", "$set"}));

    // Nothing the user dictated, selected, had rewritten or added to the dictionary left the machine.
    QStringList secrets = {selection, rewrite, dictionaryWord, "secret-notes"};
    // Shorter words such as "at" and "the" could turn up in any upload by chance, so they are not
    // searched for.
    for (const QString& word : transcript.split(u' '))
        if (word.size() >= 4) secrets << word;
    for (const QByteArray& body : ingestion.rawBodies())
        for (const QString& secret : secrets)
            EXPECT_FALSE(QString::fromUtf8(body).contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
    // With no body recorded, the search above would pass without having looked at anything.
    EXPECT_FALSE(ingestion.rawBodies().isEmpty());
}

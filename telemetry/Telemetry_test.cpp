/*
 * Exercises the telemetry core against a client that records each call in order, so the checks can
 * compare both the sequence of operations and their values. A manual clock separates two kinds of
 * time: the wall time stamps events, while advancing the clock fires the flush and hold timers.
 * Most cases build a fresh pipeline, start it, make a few calls and read the record back.
 */
#include "telemetry/Telemetry.h"

#include "core/UserDefaults.h"
#include "telemetry/testsupport/RecordingAnalyticsClient.h"
#include "testing/ManualClock.h"

#include <QTimeZone>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::telemetry;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using AV = platform::AnalyticsValue;

namespace {

// A fixed instant on a whole second, so expected times can be written as plain offsets.
const QDateTime t0InTelemetry = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000, Qt::UTC);
const QUuid dictation("{11111111-2222-4333-8444-555555555555}");

// A telemetry object with everything it depends on. It comes last because it holds references to
// the clock and the defaults, and is therefore destroyed first. The client pointer stays null
// until start.
struct Pipeline {
    ManualClock clock;
    InMemoryUserDefaults defaults;
    RecordingAnalyticsClient* client = nullptr;
    QStringList tokens;
    // Records each token the factory is called with, which shows how often a client was asked for.
    // The lambda captures this, so a pipeline must stay where it was built.
    Telemetry telemetry{clock, defaults, [this](const QString& token) {
                            tokens << token;
                            auto c = std::make_unique<RecordingAnalyticsClient>();
                            client = c.get();
                            return c;
                        }};
    Pipeline() { clock.setWallNow(t0InTelemetry); }
    void start() { telemetry.start("0123456789abcdef0123456789abcdef"); }
};

TelemetryEvent started() { return TelemetryEvent::dictationStarted(TelemetryContext::live, dictation); }
// A completed live dictation of 2.0 seconds and 5 words: an outcome that triggers a flush and,
// while signed in, profile increments.
TelemetryEvent liveCompleted() {
    return TelemetryEvent::dictationCompleted(TelemetryContext::live, dictation, 2.0, 5, 100,
                                              TargetApp{QStringLiteral("other")}, Delivery::clipboard, t0InTelemetry);
}

// The values follow the field order of TelemetryBase, so reordering its fields would mix them up.
TelemetryBase base() {
    return {"1.4.0", 812, "12.5", "de", "thinkpad x1", "europe/berlin", "de", false, TelemetryPlatform::desktop};
}

}  // namespace

TEST(Telemetry, StartsOnceWithATokenAndFlushesEveryTwoMinutes) {
    Pipeline p;
    // An empty token never reaches the factory, so start can still succeed later.
    p.telemetry.start("");
    EXPECT_FALSE(p.telemetry.isStarted());
    p.telemetry.track(started());  // dropped: nothing to send it with
    p.start();
    p.telemetry.start("another-token");
    // One entry: neither the empty token nor the second start asked for a client.
    EXPECT_EQ(p.tokens, QStringList{"0123456789abcdef0123456789abcdef"});
    ASSERT_TRUE(p.telemetry.isStarted());
    // Starting makes a single "geo" call with false. Later checks skip it with mid(1).
    EXPECT_EQ(p.client->ops(), QStringList{"geo"});
    EXPECT_EQ(p.client->calls[0].value, AV(false));
    // One second short of the 120 s interval nothing is flushed. The next second fires the timer,
    // and a further 120 s shows that it repeats.
    p.clock.advance(119s);
    EXPECT_TRUE(p.client->ofKind("flush").isEmpty());
    p.clock.advance(1s);
    EXPECT_EQ(p.client->ofKind("flush").size(), 1);
    p.clock.advance(120s);
    EXPECT_EQ(p.client->ofKind("flush").size(), 2);
}

TEST(Telemetry, SendsNameTimeAndInsertIdAndFlushesAfterOutcomes) {
    Pipeline p;
    p.start();
    p.telemetry.track(started());
    auto sent = p.client->ofKind("track").last();
    EXPECT_EQ(sent.name, "Dictation_started");
    // An event tracked without a hold carries no time of its own.
    EXPECT_FALSE(sent.properties.contains("time"));
    EXPECT_EQ(sent.properties.value("$insert_id"), AV(QString("dictation_started:11111111-2222-4333-8444-555555555555")));
    EXPECT_TRUE(p.client->ofKind("flush").isEmpty());
    p.telemetry.track(liveCompleted());
    // Signed out, the completion makes no profile calls, so its flush directly follows its track.
    EXPECT_EQ(p.client->ops().mid(1), (QStringList{"track", "track", "flush"}));
    p.telemetry.track(TelemetryEvent::dictationFailed(FailureType::speech, TelemetryContext::live,
                                                      DictationErrorCode::timeout, 1, std::nullopt));
    p.telemetry.track(TelemetryEvent::optimisationCompleted(TelemetryContext::live, std::nullopt, InputSource::typedText,
                                                            4, RewriteDelivery::unchanged));
    // One flush each for the completed dictation, the failure and the completed optimisation; the
    // start caused none.
    EXPECT_EQ(p.client->ofKind("flush").size(), 3);
    // Kinds survive the conversion: the word count stays an integer, the duration a double.
    sent = p.client->ofKind("track")[1];
    EXPECT_EQ(sent.properties.value("word_count"), AV(qint64(5)));
    EXPECT_EQ(sent.properties.value("duration_seconds"), AV(2.0));
}

TEST(Telemetry, TrackAtDropsOldEventsAndStampsTheirTime) {
    Pipeline p;
    p.start();
    const auto crash = [](QDateTime at) { return TelemetryEvent::appCrashed(CrashReport{}, at); };
    // Exactly 428400 s old is already too old.
    p.telemetry.trackAt(crash(t0InTelemetry.addSecs(-428400)), t0InTelemetry.addSecs(-428400), t0InTelemetry);
    EXPECT_TRUE(p.client->ofKind("track").isEmpty());
    // 428399.25 s old, so just inside the limit. The fraction also shows that milliseconds survive
    // in "time".
    const QDateTime recent = t0InTelemetry.addSecs(-428399).addMSecs(-250);
    // The crash time lies 750 ms later, at 428398.5 s before now. In whole seconds the two differ,
    // t0 - 428399 against t0 - 428400, so the insert id reveals which one was used.
    p.telemetry.trackAt(crash(recent.addMSecs(750)), recent, t0InTelemetry);
    // An event 60 s in the future is kept with its own time.
    p.telemetry.trackAt(crash(t0InTelemetry.addSecs(60)), t0InTelemetry.addSecs(60), t0InTelemetry);
    // An invalid date is dropped, which leaves two events in the record.
    p.telemetry.trackAt(crash(t0InTelemetry), QDateTime(), t0InTelemetry);
    const auto sent = p.client->ofKind("track");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].properties.value("time"), AV(qint64(recent.toMSecsSinceEpoch())));
    EXPECT_EQ(sent[1].properties.value("time"), AV(qint64(t0InTelemetry.toMSecsSinceEpoch() + 60000)));
    // The event's own key wins for "$insert_id": the crash time, not the event time.
    EXPECT_EQ(sent[0].properties.value("$insert_id"),
              AV(QString("app_crashed:%1").arg(recent.addMSecs(750).toSecsSinceEpoch())));
}

TEST(Telemetry, HoldQueuesCallsWithTheirTimeAndReplaysThemInOrder) {
    Pipeline p;
    p.start();
    // From here on calls are queued, setBase and identify included, so that they keep their place
    // among the events.
    p.telemetry.hold(5s);
    p.telemetry.hold(60s);  // ignored: the first hold runs on
    p.telemetry.setBase(base());
    p.telemetry.track(TelemetryEvent::appOpened(LaunchType::firstOpen, std::nullopt));
    // Only the wall time moves here; the hold timer waits for advance.
    p.clock.setWallNow(t0InTelemetry.addSecs(2));
    p.telemetry.identify("user-1", std::nullopt);
    p.telemetry.track(liveCompleted());
    EXPECT_TRUE(p.client->ofKind("track").isEmpty());
    // The replay happens at t0 + 4 s, yet the events below carry t0 and t0 + 2 s, the moments of
    // their calls.
    p.clock.setWallNow(t0InTelemetry.addSecs(4));
    p.clock.advance(5s);
    EXPECT_FALSE(p.telemetry.holding());
    const auto sent = p.client->ofKind("track");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].properties.value("time"), AV(qint64(t0InTelemetry.toMSecsSinceEpoch())));
    EXPECT_EQ(sent[1].properties.value("time"), AV(qint64(t0InTelemetry.toMSecsSinceEpoch() + 2000)));
    // The held identify ran before the held dictation, so its profile updates were applied.
    EXPECT_EQ(p.client->ofKind("increment").size(), 2);
    EXPECT_EQ(p.client->ofKind("identify").size(), 1);
    EXPECT_EQ(p.client->supers.value("app_build"), AV(qint64(812)));
}

TEST(Telemetry, ReleaseEndsTheHoldAndAnOlderTimerDoesNothing) {
    Pipeline p;
    p.start();
    p.telemetry.hold(5s);
    p.telemetry.track(started());
    // Replays the event at once but leaves the first hold's 5 s in the past as a trap: a late
    // timer from it must not end the next hold.
    p.telemetry.releaseHold();
    EXPECT_EQ(p.client->ofKind("track").size(), 1);
    p.telemetry.hold(10s);
    p.telemetry.track(started());
    p.clock.advance(5s);  // the first hold's time: the second hold runs on
    EXPECT_TRUE(p.telemetry.holding());
    EXPECT_EQ(p.client->ofKind("track").size(), 1);
    // Ten seconds since the second hold began, so its own timer ends it.
    p.clock.advance(5s);
    EXPECT_FALSE(p.telemetry.holding());
    EXPECT_EQ(p.client->ofKind("track").size(), 2);

    p.telemetry.hold(5s);
    p.telemetry.track(started());
    // Flushing while holding also ends the hold; otherwise the held event would miss this flush.
    p.telemetry.flush();  // replays the held event before it flushes
    EXPECT_EQ(p.client->ops().mid(p.client->ops().size() - 2), (QStringList{"track", "flush"}));
    EXPECT_FALSE(p.telemetry.holding());
}

TEST(Telemetry, ProfileUpdatesOnlyWhileSignedIn) {
    Pipeline p;
    p.start();
    // Tracked while signed out: the event is sent, but its increments are discarded.
    p.telemetry.track(liveCompleted());
    p.telemetry.identify("user-1", std::nullopt);
    EXPECT_TRUE(p.client->ofKind("increment").isEmpty());  // not kept for later
    p.telemetry.track(TelemetryEvent::toneSelected(ToneKey::formal, std::nullopt, ToneSource::dashboard));
    p.telemetry.track(TelemetryEvent::connectorConnected(ConnectorKey::slack, ConnectorContext::dashboard, 1));
    const auto sets = p.client->ofKind("set");
    // The tone and the connector each set one profile value, and the connector also adds "slack"
    // to a list.
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0].name, "default_tone");
    EXPECT_EQ(p.client->ofKind("union")[0].list, QStringList{"slack"});
    // Signing out stops profile updates again, so the dictation below adds no increment.
    p.telemetry.reset();
    p.telemetry.track(liveCompleted());
    EXPECT_TRUE(p.client->ofKind("increment").isEmpty());
}

TEST(Telemetry, SignupCompletedRegistersLoggedInBeforeItIsTracked) {
    Pipeline p;
    p.start();
    p.telemetry.track(TelemetryEvent::signupCompleted(AuthMethod::email, std::nullopt, t0InTelemetry));
    // Registering first lets the sign-up event itself carry is_logged_in as true.
    EXPECT_EQ(p.client->ops().mid(1, 2), (QStringList{"register", "track"}));
    EXPECT_EQ(p.client->supers.value("is_logged_in"), AV(true));
}

TEST(Telemetry, ApplyingABaseClearsOldKeysAndRegistersBaseCampaignAndDevice) {
    Pipeline p;
    p.defaults.setString(TelemetryIdentity::webDeviceIDKey, "web-device-1");
    // Just utm_source passes the label filter: utm_term is empty and "other" is not a campaign
    // key. Unlike the base set next, a campaign set before the start is remembered.
    p.telemetry.setCampaign(TelemetryCampaign({{"utm_source", "news"}, {"utm_term", ""}, {"other", "x"}}));
    p.telemetry.setBase(base());  // before the client exists: lost
    EXPECT_EQ(p.telemetry.lastBase(), std::nullopt);
    p.start();
    TelemetryBase noBuild = base();
    noBuild.appBuild.reset();
    p.telemetry.setBase(noBuild);
    QStringList unregistered;
    for (const auto& c : p.client->ofKind("unregister")) unregistered << c.name;
    // These keys are cleared before the new ones are registered, so values left by earlier
    // registrations do not linger.
    EXPECT_EQ(unregistered, (QStringList{"os", "source", "auth_method", "mic_access", "accessibility_access",
                                         "shortcut_key", "default_tone", "connected_apps"}));
    const auto registered = p.client->ofKind("register");
    // Base, campaign and stored device id are registered separately, in that order.
    ASSERT_EQ(registered.size(), 3);
    // The keys come out sorted, and app_build is missing because the build was reset.
    EXPECT_EQ(registered[0].properties.keys(),
              (QStringList{"app_version", "country", "device_language", "device_model", "is_logged_in", "os_version",
                           "platform", "timezone"}));
    EXPECT_EQ(registered[1].properties,
              (platform::AnalyticsProperties{{"utm_source", QString("news")}, {"attribution_source", QString("download_token")}}));
    EXPECT_EQ(registered[2].properties, (platform::AnalyticsProperties{{"distinct_id", QString("$device:web-device-1")},
                                                                       {"$device_id", QString("web-device-1")}}));
}

TEST(Telemetry, CampaignChangesUnregisterLostLabels) {
    Pipeline p;
    p.start();
    p.telemetry.setCampaign(TelemetryCampaign({{"utm_source", "a"}, {"utm_medium", "b"}}));
    // Registering adds or replaces keys but does not remove them, so the lost utm_medium has to be
    // unregistered explicitly.
    p.telemetry.setCampaign(TelemetryCampaign({{"utm_source", "a"}}));
    EXPECT_FALSE(p.client->supers.contains("utm_medium"));
    p.telemetry.setCampaign(TelemetryCampaign::none());
    EXPECT_EQ(p.client->supers, (platform::AnalyticsProperties{{"attribution_source", QString("none")}}));
    // Signed in, labels also go to the profile once.
    p.telemetry.identify("u", std::nullopt);
    p.telemetry.setCampaign(TelemetryCampaign({{"utm_source", "ads"}}));
    // The profile gets "initial_" keys through setOnce, so a later campaign cannot overwrite the
    // first one.
    EXPECT_EQ(p.client->ofKind("setOnce").last().properties,
              (platform::AnalyticsProperties{{"initial_utm_source", QString("ads")}}));
}

TEST(Telemetry, WebDeviceIdRules) {
    Pipeline p;
    p.start();
    // One character too short, one too long, an underscore, and a non-ASCII letter in an id whose
    // length is fine.
    for (const QString& bad : {QString(7, u'a'), QString(81, u'a'), QString("abcd_efgh"), QString("abcd\u00E9fgh")}) {
        p.telemetry.setWebDeviceID(bad);
        EXPECT_FALSE(p.defaults.contains(TelemetryIdentity::webDeviceIDKey));
    }
    // Eighty characters is the longest id accepted.
    p.telemetry.setWebDeviceID(QString(80, u'7'));
    EXPECT_EQ(p.defaults.string(TelemetryIdentity::webDeviceIDKey), QString(80, u'7'));
    p.telemetry.setWebDeviceID("abc-DEF-1");
    // A second valid id replaces the first for as long as nobody has signed in.
    EXPECT_EQ(p.client->supers.value("distinct_id"), AV(QString("$device:abc-DEF-1")));

    // Signing in ends the anonymous identity: the stored id and its super property go, and the
    // everSignedIn mark is set.
    p.telemetry.identify("user-7", true);
    EXPECT_FALSE(p.defaults.contains(TelemetryIdentity::webDeviceIDKey));
    EXPECT_FALSE(p.client->supers.contains("distinct_id"));
    EXPECT_TRUE(p.defaults.boolean(TelemetryIdentity::everSignedInKey));
    // Reset leaves that mark in place, which is why the valid id below is still refused.
    p.telemetry.reset();
    p.telemetry.setWebDeviceID("abcdefgh");  // anyone ever signed in here: refused
    EXPECT_FALSE(p.defaults.contains(TelemetryIdentity::webDeviceIDKey));
}

TEST(Telemetry, IdentifyAndReset) {
    Pipeline p;
    p.start();
    // An empty user id is ignored and does not sign anyone in.
    p.telemetry.identify("", true);
    EXPECT_FALSE(p.telemetry.signedIn());
    p.telemetry.setBase(base());
    // Forgets the calls made by start and setBase, so the next check sees identify alone.
    p.client->calls.clear();
    p.telemetry.identify("user-1", std::nullopt);
    // The old profile fields are unset after identify, so that the removal applies to this user's
    // profile.
    EXPECT_EQ(p.client->ops(), (QStringList{"unregister", "unregister", "identify", "unregister", "unset", "register"}));
    EXPECT_EQ(p.client->ofKind("unset")[0].list, (QStringList{"$email", "$name"}));
    EXPECT_TRUE(p.telemetry.signedIn());
    p.telemetry.identify("user-1", false);
    EXPECT_EQ(p.client->ofKind("unset").size(), 1);  // once per user and installation
    // Identifying the same user again still updates is_internal, although the field removal is not
    // repeated.
    EXPECT_EQ(p.client->supers.value("is_internal"), AV(false));

    p.client->calls.clear();
    p.telemetry.reset();
    // The flush comes first, so events gathered for this user leave before the identity is
    // cleared.
    EXPECT_EQ(p.client->ops().mid(0, 2), (QStringList{"flush", "reset"}));
    EXPECT_FALSE(p.telemetry.signedIn());
    EXPECT_EQ(p.client->supers.value("is_logged_in"), AV(false));
    EXPECT_EQ(p.client->supers.value("attribution_source"), AV(QString("none")));
    // Reset wipes the client's super properties, so the last base is registered again, now with
    // is_logged_in false.
    EXPECT_EQ(p.client->supers.value("app_build"), AV(qint64(812)));
}

TEST(Telemetry, OrganisationMembership) {
    const QStringList domains = {"orvelle.example", "staff.example"};
    const QList<std::pair<const char*, std::optional<bool>>> cases = {
        {"no-at-sign", std::nullopt},
        {"a@", std::nullopt},
        {"a@ \t.. ", std::nullopt},
        {"a@ Orvelle.Example. ", true},
        {"a@eu.orvelle.example", true},
        {"a@notorvelle.example", false},
        {"a@x@staff.example", true},
        {"a@staff.example@gmail.com", false},
        {"a@orvelle.example\n", false},
    };
    for (const auto& [email, expected] : cases) EXPECT_EQ(Telemetry::isInternal(email, domains), expected) << email;
}

TEST(Telemetry, ProfileUpdatesBecomeOneCallEachInOrder) {
    RecordingAnalyticsClient people;
    Telemetry::applyProfileUpdates({}, people);
    EXPECT_TRUE(people.calls.isEmpty());
    // Two updates share the key "k" and must not be merged, since set and setOnce differ in
    // effect. The negative amount must pass through unchanged.
    Telemetry::applyProfileUpdates({ProfileUpdate::set("k", TelemetryValue::integer(1)),
                                    ProfileUpdate::setOnce("k", TelemetryValue::date(t0InTelemetry)),
                                    ProfileUpdate::increment("n", -2.5), ProfileUpdate::unionWith("apps", "slack"),
                                    ProfileUpdate::remove("apps", "gmail")},
                                   people);
    EXPECT_EQ(people.ops(), (QStringList{"set", "setOnce", "increment", "union", "remove"}));
    EXPECT_EQ(people.calls[0].value, AV(qint64(1)));
    // The date reaches the client as a date, not as text or a number.
    EXPECT_EQ(people.calls[1].properties, (platform::AnalyticsProperties{{"k", t0InTelemetry}}));
    EXPECT_EQ(people.calls[2].amount, -2.5);
    EXPECT_EQ(people.calls[3].list, QStringList{"slack"});
    EXPECT_EQ(people.calls[4].value, AV(QString("gmail")));
}

/*
 * Drives the home screen's model and the plain rules that turn its data into card texts, connector
 * order and fitted chips. The model tests share the fixture's clock, service, history, settings
 * and toast centre: a test sets what the service will answer, acts on the model, and waits for the
 * reply before reading the result from the model or the toast. Timed behaviour is stepped with
 * clock.advance, so intervals are checked to the exact second or millisecond. The rule tests at
 * the end need no screen and pass in values or a model loaded by hand. The last test builds a
 * second model whose tone choice runs through telemetry objects into a recording client.
 */
#include "screens/HomeScreenModel.h"

#include "core/UserDefaults.h"
#include "screens/testsupport/HomeScreenFixture.h"
#include "services/PreferencesModel.h"
#include "services/StatsModel.h"
#include "services/StatsSnapshot.h"
#include "services/testsupport/ServiceTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::screens;
using namespace orvelle::screens;
using namespace orvelle::screens::testsupport;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

using HomeScreenModelTest = HomeScreenFixture;

TEST_F(HomeScreenModelTest, StatisticsAreFetchedWhenShownAndEvery300Seconds) {
    // Before the screen has been shown there are no statistics, so the figure is a dash and the
    // caption falls back to its wordless form.
    EXPECT_EQ(home.statsFigure(), "—");
    EXPECT_EQ(home.statsCaption(), "time you did not spend typing");
    stats.setAccount("acct");
    showAndSettle();
    EXPECT_EQ(home.statsFigure(), "1h 30m");
    EXPECT_EQ(home.statsCaption(), "saved on 12,345 words");
    const int fetches = service.count("/api/v1/stats");
    EXPECT_EQ(fetches, 1);

    // 299 s is one second short of statsInterval, so no second fetch is due yet; the next second
    // completes 300 s and brings the count to 2.
    clock.advance(299s);
    EXPECT_EQ(service.count("/api/v1/stats"), 1);
    clock.advance(1s);
    EXPECT_TRUE(waitUntil([&] { return service.count("/api/v1/stats") == 2; }));

    home.disappear();
    // Two whole intervals pass while the screen is away. Events are processed before counting, so
    // a fetch started by a timer still running would have its chance to show; the count must stay
    // at 2.
    clock.advance(600s);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.count("/api/v1/stats"), 2);
}

TEST_F(HomeScreenModelTest, LastDictationFollowsTheUsersHistory) {
    home.appear();
    ASSERT_NE(home.recents(), nullptr);
    EXPECT_EQ(HomeCardRules::lastDictationText(*home.recents()), "Nothing dictated on this computer yet.");
    EXPECT_EQ(HomeCardRules::lastDictationFooter(*home.recents()), "Your dictations will be listed here.");
    history.add("older", 1);
    history.add("newest\nsecond line", 2);
    // Two records are added before this one call, so a single notification has to bring the card
    // up to date with both.
    home.historyDidChange();
    // The text opens with a quote mark, keeps the record's line break and has no closing mark.
    EXPECT_EQ(HomeCardRules::lastDictationText(*home.recents()), "“newest\nsecond line");
    EXPECT_EQ(HomeCardRules::lastDictationFooter(*home.recents()), "You've written with Orvelle 2 times");
    ASSERT_TRUE(history.store->deleteRecord(history.store->records()->back().id));
    home.historyDidChange();
    // The count drops from 2 to 1, which also switches the footer from "times" to "time".
    EXPECT_EQ(HomeCardRules::lastDictationFooter(*home.recents()), "You've written with Orvelle 1 time");
}

// A dictation saved while another screen was shown is on the card as soon as Home shows again.
TEST_F(HomeScreenModelTest, ShownAgainTheLastDictationCardReadsTheHistoryAfresh) {
    home.appear();
    ASSERT_NE(home.recents(), nullptr);
    EXPECT_EQ(HomeCardRules::lastDictationText(*home.recents()), "Nothing dictated on this computer yet.");
    home.disappear();
    history.add("said while away", 1);
    // There is no historyDidChange here on purpose: appear alone has to pick up the record added
    // while the screen was away.
    home.appear();
    ASSERT_NE(home.recents(), nullptr);
    EXPECT_EQ(HomeCardRules::lastDictationText(*home.recents()), "“said while away");
    EXPECT_EQ(HomeCardRules::lastDictationFooter(*home.recents()), "You've written with Orvelle 1 time");
}

TEST_F(HomeScreenModelTest, ConnectAndDisconnectReportByToast) {
    showAndSettle();
    // A copy, taken once the catalogue has loaded, so it stays usable while the model reloads its
    // connections below.
    const services::Connector gmail = connections.connectors().front();

    // The answer is set before connecting, so that when the toast arrives the model can already
    // have read gmail as connected.
    service.set(&HomeService::connections, snapshot({connection("gmail", true, "synced")}));
    home.connectConnector(gmail);
    ASSERT_TRUE(waitUntil([&] { return center.current().has_value(); }));
    EXPECT_EQ(toastText(), "Gmail connected");
    EXPECT_TRUE(connections.isConnected("gmail"));

    // Connected and synced: under the pointer the row offers Disconnect, which asks first.
    home.setHoveredConnector("gmail");
    // The last argument is whether the pointer is on this row. Comparing the optional slug with
    // the row's gives false when no row is hovered.
    EXPECT_TRUE(HomeCardRules::offersDisconnect(true, false, home.hoveredConnector() == gmail.slug));
    home.askToDisconnect(gmail);
    home.cancelDisconnect();
    EXPECT_FALSE(home.pendingDisconnect());
    // Counts the DELETE requests the server has received; zero shows that neither asking nor
    // cancelling sends anything.
    const int deletes = [&] {
        int n = 0;
        for (const auto& r : service.f.server.requests()) n += r.method == "DELETE";
        return n;
    }();
    EXPECT_EQ(deletes, 0);

    // A refused disconnect: failed toast; Try again disconnects (not connects) again.
    center.dismiss();
    {
        // The inner block releases the mutex before the model is used, so the lock is not held
        // while the test waits for a reply.
        std::lock_guard lock(service.mutex);
        service.deleteStatus = 500;
    }
    home.askToDisconnect(gmail);
    home.confirmDisconnect();
    // Checked before any waiting: confirming clears the question at once, whatever the service
    // answers later.
    EXPECT_FALSE(home.pendingDisconnect());
    // Any toast satisfies this wait, which is why "Gmail connected" was dismissed first; otherwise
    // the checks below could read that one.
    ASSERT_TRUE(waitUntil([&] { return center.current().has_value(); }));
    EXPECT_TRUE(toastFailed());
    EXPECT_EQ(toastText(), "Couldn’t disconnect Gmail");
    {
        std::lock_guard lock(service.mutex);
        service.deleteStatus = 204;
    }
    service.set(&HomeService::connections, snapshot({}));
    center.dismiss();
    // The test puts up this toast itself. Its action calls toggleConnector with connect false, so
    // running it takes the disconnect path directly.
    center.show({QUuid::createUuid(), ui::ToastCenter::Kind::failed, "", ui::ToastCenter::Action{"Try again", [&] {
                     HomeScreenModel::toggleConnector(gmail, false, &center, &connections);
                 }}});
    runToastAction();
    // Waits for the text, not merely for a toast, since one was already put up to carry the
    // action.
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Gmail disconnected"; }));
}

TEST_F(HomeScreenModelTest, ARefusedConnectOffersTryAgain) {
    showAndSettle();
    {
        std::lock_guard lock(service.mutex);
        // A 409 to the start of a connect counts as refused: the toast names the connector and
        // carries an action to repeat the attempt.
        service.startStatus = 409;
    }
    home.connectConnector(connections.connectors().at(1));
    ASSERT_TRUE(waitUntil([&] { return center.current().has_value(); }));
    EXPECT_EQ(toastText(), "Couldn’t connect Slack");
    EXPECT_EQ(center.current()->action->title, "Try again");
}

TEST_F(HomeScreenModelTest, ToneCardShowsPresetsAndReportsAChoice) {
    settings.load();
    // Both conditions matter: the list feeds the preset checks, and the selected tone is what
    // describedTone falls back to.
    ASSERT_TRUE(waitUntil([&] { return settings.tones().size() == 3 && settings.selectedTone(); }));
    // The presets, in the model's order.
    QStringList names, expected;
    for (const auto& t : home.presetTones()) names.append(t.name);
    for (const auto& t : settings.tones())
        if (t.name != "Mine") expected.append(t.name);
    EXPECT_EQ(names, expected);
    // Three tones are loaded and "Mine" is not a preset, which leaves two.
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(home.selectedPresetName(), "Formal");
    EXPECT_EQ(home.describedTone(), "Formal");

    home.toneHoverChanged("Casual");
    EXPECT_EQ(home.describedTone(), "Casual");
    // Leaving a chip starts the 150 ms rest instead of clearing the pointed tone at once.
    home.toneHoverChanged(std::nullopt);
    clock.advance(100ms);
    home.toneHoverChanged("Formal");  // back within the rest: no fall-back in between
    // Now 200 ms have passed since the pointer left "Casual". Had entering "Formal" not cancelled
    // that rest, it would have run out at 150 ms and cleared the pointed tone.
    clock.advance(100ms);
    EXPECT_EQ(home.pointedTone(), "Formal");
    home.toneHoverChanged(std::nullopt);
    // Exactly toneRestDelay after leaving, with no chip entered meanwhile, the pointed tone is
    // cleared.
    clock.advance(150ms);
    EXPECT_EQ(home.pointedTone(), std::nullopt);

    home.pickTone("Mine");  // not a preset
    home.pickTone("casual");  // names match exactly
    EXPECT_TRUE(toneEvents.isEmpty());
    home.pickTone("Casual");
    EXPECT_EQ(home.selectedPresetName(), "Casual");
    ASSERT_EQ(toneEvents.size(), 1);
    // The previous name is the tone in use before the pick, so it has to be read before the
    // selection changes.
    EXPECT_EQ(toneEvents[0], (std::pair<QString, std::optional<QString>>{"Casual", QString("Formal")}));
}

TEST(HomeCardRules, ConnectorOrderAndTexts) {
    HomeService service;
    service.connectors = R"({"connectors":[{"tool":"a","slug":"a_tool"},{"tool":"b","slug":"gmail"},{"tool":"c","slug":"google_calendar"},
                              {"tool":"d","slug":"google_drive"},{"tool":"e","slug":"slack"}]})";
    service.connections = snapshot({connection("gmail", true, "synced"), connection("google_calendar", true, "pending"),
                                    connection("google_drive", true, "syncing"), connection("slack", true, "failed")});
    services::ConnectionsModel model{services::ConnectorsClient(service.f.transport), services::ExtractionClient(service.f.transport),
                           std::make_shared<InstantRedirect>(), "orvelle", "orvelle://connected", service.f.clock};
    await(model.load());
    QStringList shown;
    for (const auto& c : HomeCardRules::shownConnectors(model)) shown.append(c.slug);
    // The order is syncing, pending, failed, then synced, not the catalogue's. a_tool comes first
    // in the catalogue but is not connected, so it loses its place to the four that are.
    EXPECT_EQ(shown, QStringList({"google_drive", "google_calendar", "slack", "gmail"}));
    EXPECT_EQ(HomeCardRules::statusLine(HomeCardRules::status(model, "google_drive"), "google_drive"), "Fetching context…");
    // The slug "x" shows that a pending status decides the line by itself; the slug matters once
    // the connection is synced, as with "Emails" below.
    EXPECT_EQ(HomeCardRules::statusLine(HomeCardRules::status(model, "google_calendar"), "x"), "Waiting to be read");
    EXPECT_EQ(HomeCardRules::statusLine(HomeCardRules::status(model, "slack"), "slack"), "Could not be read");
    EXPECT_EQ(HomeCardRules::statusLine(HomeCardRules::status(model, "gmail"), "gmail"), "Emails");
    // With no status and a slug that has no text of its own, the line falls back to "Context".
    EXPECT_EQ(HomeCardRules::statusLine(std::nullopt, "a_tool"), "Context");
    // A failing or pending connection can still be revoked.
    EXPECT_TRUE(HomeCardRules::offersDisconnect(true, false, true));
    // The second argument being true withdraws Disconnect even with the pointer on the row, and so
    // does not being connected.
    EXPECT_FALSE(HomeCardRules::offersDisconnect(true, true, true));
    EXPECT_FALSE(HomeCardRules::offersDisconnect(false, false, true));
    // The name is made from the slug, a_tool becoming "A Tool", and not from the catalogue's
    // "tool" value, which is "a".
    EXPECT_EQ(HomeCardRules::connectAccessibility(model.connectors().front(), false), "Connect A Tool");
}

// The sheet's controls: the status button whenever there is something to say beyond "connected", and
// Disconnect for every connection with nothing under way, so a reading that waits, runs or failed
// forever never takes away the way out.
TEST(HomeCardRules, SheetControlsShowTheStatusAndKeepDisconnect) {
    using S = services::Connection::SyncStatus;
    using K = S::Kind;
    using C = HomeCardRules::SheetControls;
    struct Case {
        bool connected, working;
        std::optional<S> status;
        C shown;
    };
    // Disconnect is expected exactly when connected and not working. The status button is hidden
    // only when connected, idle and the status is synced, absent or an unknown raw value such as
    // "archived"; the other rows show it.
    const Case cases[] = {
        {true, false, S::of(K::synced), {.status = false, .disconnect = true}},
        {true, false, std::nullopt, {.status = false, .disconnect = true}},
        {true, false, S::fromRaw("archived"), {.status = false, .disconnect = true}},
        {true, false, S::of(K::pending), {.status = true, .disconnect = true}},
        {true, false, S::of(K::syncing), {.status = true, .disconnect = true}},
        {true, false, S::of(K::failed), {.status = true, .disconnect = true}},
        {true, true, S::of(K::synced), {.status = true, .disconnect = false}},
        {true, true, S::of(K::failed), {.status = true, .disconnect = false}},
        {false, false, S::of(K::failed), {.status = true, .disconnect = false}},
        {false, true, std::nullopt, {.status = true, .disconnect = false}},
        {false, false, std::nullopt, {.status = true, .disconnect = false}},
    };
    for (const Case& c : cases) {
        // Names the failing row, with "none" printed where the optional status is empty.
        SCOPED_TRACE(::testing::Message() << "connected " << c.connected << ", working " << c.working << ", status "
                                        << (c.status ? c.status->rawValue().toStdString() : "none"));
        EXPECT_EQ(HomeCardRules::sheetControls(c.connected, c.working, c.status), c.shown);
    }
}

TEST(HomeCardRules, StatsTexts) {
    services::UsageStats s;
    EXPECT_EQ(HomeCardRules::statsFigure(s), "—");
    // 45 s is less than a minute and reads "0m", not a dash: the dash is kept for a missing value.
    s.timeSavedMS = 45000;
    EXPECT_EQ(HomeCardRules::statsFigure(s), "0m");
    EXPECT_EQ(HomeCardRules::statsCaption(s), "time you did not spend typing");
    s.timeSavedMS.reset();
    // Figure and caption are independent: a word count without a saved time gives a dash above a
    // full caption.
    s.words = 3;
    EXPECT_EQ(HomeCardRules::statsFigure(s), "—");
    EXPECT_EQ(HomeCardRules::statsCaption(s), "saved on 3 words");
    EXPECT_EQ(HomeCardRules::statsFigure(std::nullopt), "—");
}

TEST(HomeCardRules, FittedWords) {
    // Chips as wide as their text's length × 10 + 22, in a width of 200.
    const auto width = [](const QString& t) { return HomeCardRules::wordChipWidth(t.size() * 10.0); };
    const QStringList few{"ab", "cd", "ef"};
    EXPECT_EQ(HomeCardRules::fittedWords(few, 200, width), few);  // 42+8+42+8+42 = 142 on one row
    // Nine letters make 9 × 10 + 22 = 112. Two on a row would need 112 + 8 + 112 = 232, more than
    // 200.
    const QStringList many{"aaaaaaaaa", "bbbbbbbbb", "ccccccccc", "ddddddddd", "eeeeeeeee"};  // 112 each: one per row
    // One per row; "+3" (42) fits after the second in 200 but not in 150, where the second is dropped.
    EXPECT_EQ(HomeCardRules::fittedWords(many, 200, width), QStringList({"aaaaaaaaa", "bbbbbbbbb"}));
    // "+3" beside the second word would need 112 + 8 + 42 = 162, more than 150, so that word gives
    // its row to the counter. The result lists the words alone, without the counter.
    EXPECT_EQ(HomeCardRules::fittedWords(many, 150, width), QStringList({"aaaaaaaaa"}));
    const QStringList wide{QString(30, 'w'), "ab", "cd"};
    // The first chip is 30 × 10 + 22 = 322, wider than the row, yet it is kept on a row of its
    // own. The other two take 42 + 8 + 42 = 92 on the next, so nothing is left out.
    EXPECT_EQ(HomeCardRules::fittedWords(wide, 200, width), QStringList({QString(30, 'w'), "ab", "cd"}));
    EXPECT_TRUE(HomeCardRules::fittedWords({}, 200, width).isEmpty());
}

}  // namespace

#include "telemetry/HealthTelemetry.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/PermissionTelemetry.h"
#include "telemetry/AppTelemetry.h"
#include "telemetry/Telemetry.h"
#include "telemetry/testsupport/RecordedTelemetry.h"
#include "telemetry/testsupport/RecordingAnalyticsClient.h"

namespace {

// The dashboard's tone pick goes through the application's telemetry pipeline to the analytics client.
TEST_F(HomeScreenModelTest, AToneChoiceIsReportedThroughTheTelemetryPipeline) {
    InMemoryUserDefaults telemetryDefaults;
    clock.setWallNow(telemetryTestStart());
    // Stays null until telemetry calls the factory below, and then points at a client that
    // telemetry owns, so it must not be used after telemetry is gone.
    RecordingAnalyticsClient* client = nullptr;
    telemetry::Telemetry telemetry{clock, telemetryDefaults, [&](const QString&) {
                            auto c = std::make_unique<RecordingAnalyticsClient>();
                            client = c.get();
                            return c;
                        }};
    // Each of these objects is handed to ones declared after it, so the order matters; destruction
    // runs in reverse and ends AppTelemetry first.
    telemetry::LifecycleFacts lifecycle;
    telemetry::HealthTelemetry health{telemetry, telemetryDefaults, clock, nullptr};
    platform::InMemoryAccessibilityTrust accessibility;
    telemetry::PermissionTelemetry permissions{telemetry, lifecycle, telemetryDefaults, clock, accessibility};
    telemetry::AppTelemetry app{{telemetry, telemetryDefaults, clock, lifecycle, health, permissions, [] { return telemetry::DeviceFacts{}; },
                      [](AppEnvironment) { return QString("0123456789abcdef0123456789abcdef"); }, [] { return true; }, QUrl(), QUrl()}};
    app.start(false);
    // A second model beside the fixture's, sharing its services, because this one needs reportTo
    // as its tone callback.
    HomeScreenModel dashboard{clock, environment(), {connections, settings, stats, dictionary}, &center,
                                 HomeScreenModel::reportTo(app)};
    settings.load();
    // The tone in use must be loaded before the pick, or there would be no previous tone to
    // report.
    ASSERT_TRUE(waitUntil([&] { return settings.tones().size() == 3 && settings.selectedTone(); }));
    dashboard.pickTone("Casual");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->trackedNames().count("Tone_selected"), 1);
    // Without this flag the property checks would pass unnoticed if the loop never met the event.
    bool found = false;
    for (const auto& call : client->calls)
        if (call.op == "track" && call.name == "Tone_selected") {
            found = true;
            // The event carries the tone names in lower case, though the pick was made as
            // "Casual".
            EXPECT_EQ(call.properties.value("tone"), platform::AnalyticsValue(QString("casual")));
            EXPECT_EQ(call.properties.value("previous_tone"), platform::AnalyticsValue(QString("formal")));
            EXPECT_EQ(call.properties.value("source"), platform::AnalyticsValue(QString("dashboard")));
        }
    EXPECT_TRUE(found);
}

}  // namespace

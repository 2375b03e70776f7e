/*
 * Runs the real AppModel over fakes: the tests call its forwarding methods or emit platform
 * signals, then read the effect on the services, the stored defaults, the log and a recorded
 * update window. ModelFixture builds the model from the parts it inherits from ModelParts and
 * feeds it a hand-set dictation flag. DictationWiring replaces that model with one whose dictation
 * state comes from its own controller, over in-memory audio, desktop and gateway. A test that
 * needs a session calls signIn first and setSessionActive(true) after it, because the restored
 * user alone does not start the session. The ModelStart tests build the model in their own body,
 * since what they store in the defaults has to be there before construction.
 */
#include "app/AppModel.h"
#include "app/testsupport/ModelParts.h"

#include "core/Endpoints.h"
#include "core/UrlText.h"
#include "dictation/Dictation.h"
#include "dictation/testsupport/DictationFakes.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "onboarding/GiveContextScreen.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "telemetry/AnalyticsDeployment.h"
#include "telemetry/TelemetryStack.h"
#include "testing/EventLoop.h"
#include "testing/IngestionPeer.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"
#include "updates/UpdateNotice.h"
#include "settingsmodels/testsupport/SelectionFakes.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using orvelle::testing::FakeAuthRepository;
using orvelle::testing::LogCapture;
using orvelle::testing::ManualClock;

namespace {

// The id is what stats().account() must report once the session is switched on.
const identity::AuthUser ada{"user-1", "ada@example.com", QStringLiteral("Ada"), std::nullopt, false};
// Build 900 lies above the 700 that the parts give as the current build, so the offer is a newer
// one.
const updates::UpdateOffer offer{"2.5", 900, "Faster"};

// The update window as the application would host it, recorded.
class RecordingWindowHost final : public updates::UpdateWindowHost {
public:
    // Counts the calls of show, so a test can tell a second presentation from a window that simply
    // stayed open.
    int shows = 0;
    bool visible = false;
    void show(const Content&, bool) override {
        ++shows;
        visible = true;
    }
    void close() override { visible = false; }
    bool isVisible() const override { return visible; }
};

// The stored handler doubles as the installed flag: install fills it, remove empties it.
// Permission and the view of other applications are fixed at true, so in these tests it is
// installation that varies.
class FakeWatch final : public input::ModifierWatch {
public:
    Handler handler;
    bool isPermitted() const override { return true; }
    bool install(Handler h) override {
        handler = std::move(h);
        return true;
    }
    void remove() override { handler = nullptr; }
    bool isInstalled() const override { return bool(handler); }
    bool seesOtherApplications() const override { return true; }
};

// The order of the members matters. The model holds a raw pointer to the watch and callbacks that
// capture the fixture, so it is declared last and destroyed first; the ModelParts base outlives
// all the members.
struct ModelFixture : ::testing::Test, ModelParts {
    FakeWatch watch;
    std::shared_ptr<RecordingWindowHost> host = std::make_shared<RecordingWindowHost>();
    // Filled when the model calls the networkWatch factory. The model's side owns the object; the
    // QPointer turns null by itself if the watch is destroyed, so it never dangles.
    QPointer<platform::NetworkPathWatch> path;
    int activations = 0;
    // Read through callbacks at the moment of asking, like dictating below, so a test can flip
    // either one halfway without rebuilding the model.
    bool active = true;
    bool dictating = false;
    LogCapture log;
    std::unique_ptr<AppModel> model;

    ModelFixture() {
        // A fixed wall time makes the stored first-seen date of an update predictable.
        clock.setWallNow(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
        // The host is shared between the fixture and the required-update object, so its counters
        // stay readable here.
        required.setWindowHost(host);
        // The callbacks are replaced in this local copy before it is moved into the model, which
        // keeps its dependencies for life.
        auto d = dependencies();
        d.networkWatch = [this] {
            auto w = std::make_unique<platform::NetworkPathWatch>();
            path = w.get();
            return w;
        };
        d.activate = [this] { ++activations; };
        d.isApplicationActive = [this] { return active; };
        d.shortcutWatch = &watch;
        model = std::make_unique<AppModel>(std::move(d));
        // Puts the fixture's flag in place of the real dictation state, so a test can hold back an
        // update decision without running a dictation. No finished dictation is ever reported.
        model->setDictationActivity([this] { return updates::DictationActivity{dictating, std::nullopt}; });
    }

    // The restore stays pending in the fake repository until the next line answers it with the
    // user. A failing ASSERT here leaves this helper only; the calling test carries on.
    void signIn() {
        model->auth().restore(0);
        repo.restores.answer(std::optional(ada));
        ASSERT_EQ(model->auth().state().kind, identity::AuthStore::State::Kind::signedIn);
    }
    QStringList stripLog() const { return log.messages("OrvelleMac.strip"); }
};

TEST_F(ModelFixture, ConstructionStartsNothingOfTheSignedInSession) {
    EXPECT_FALSE(model->isRunning());
    // Both accessors hand out the same object, once as the interface and once as the concrete
    // updater.
    EXPECT_EQ(model->updates(), model->updater());
    ASSERT_NE(model->updateWatcher(), nullptr);
    EXPECT_FALSE(model->updateWatcher()->isStarted());
    // The watcher and the updater hold equal settings of their own.
    EXPECT_EQ(model->updateWatcher()->check().settings().baseURL(), model->updater()->settings().baseURL());
    EXPECT_EQ(model->updater()->settings().currentBuild(), 700);
    EXPECT_TRUE(telemetry.lifecycle.client().has_value());
    EXPECT_EQ(telemetry.app.connections, &model->connections());
    EXPECT_EQ(model->updateStage(), updates::UpdateStage::idle());
    EXPECT_TRUE(model->lastUpdateDecision().isNone());
}

// Expected isRunningChanged signals: the first switch on makes 1, the repeated one adds nothing,
// the first switch off makes 2 and the repeated one adds nothing again.
TEST_F(ModelFixture, SessionSwitchStartsOnceAndStopsOnlyWhatRuns) {
    // Signing in before the signal is connected keeps the count to what the switches cause.
    signIn();
    int runningChanges = 0;
    QObject::connect(model.get(), &AppModel::isRunningChanged, [&] { ++runningChanges; });
    model->setSessionActive(true);
    model->setSessionActive(true);
    EXPECT_TRUE(model->isRunning());
    EXPECT_EQ(runningChanges, 1);
    EXPECT_TRUE(model->updateWatcher()->isStarted());
    EXPECT_EQ(model->stats().account(), QString("user-1"));

    model->setSessionActive(false);
    EXPECT_FALSE(model->isRunning());
    EXPECT_FALSE(model->updateWatcher()->isStarted());
    EXPECT_FALSE(model->stats().account().has_value());
    // Counts entries equal to the whole message, so a second withdrawal would show as 2.
    EXPECT_EQ(stripLog().count("strip withdrawn — the session ended"), 1);

    // Off while not running: the account steps run again, nothing is withdrawn twice.
    model->setSessionActive(false);
    EXPECT_EQ(stripLog().count("strip withdrawn — the session ended"), 1);
    EXPECT_EQ(runningChanges, 2);
}

TEST_F(ModelFixture, TheShortcutIsWatchedAndActsOnlyWhileTheSessionRuns) {
    std::vector<QString> calls;
    // Records what gets through the router. A release with a held time gives "end", one without
    // gives "end without hold", which tells the user's release from the end forced by the session.
    model->setShortcutTarget({[&] { calls.push_back("begin"); },
                              [&](std::optional<double> held) { calls.push_back(held ? "end" : "end without hold"); },
                              [&] { calls.push_back("lock"); }});
    model->handleShortcutPress();  // signed out: nothing
    EXPECT_FALSE(watch.isInstalled());
    signIn();
    model->setSessionActive(true);
    EXPECT_TRUE(watch.isInstalled());
    EXPECT_TRUE(model->isShortcutLive());
    model->handleShortcutPress();
    model->handleShortcutLock();
    // This blocks new presses but leaves the watch alone. The press on the next line must
    // therefore leave no "begin" in the list.
    model->setHotKeyAvailable(false);  // onboarding forbids it
    model->handleShortcutPress();
    model->setHotKeyAvailable(true);
    model->handleShortcutRelease(1.2);
    // Switching off calls the target's end with no held time, even though the release before it
    // was already delivered. That is the fourth entry of the list.
    model->setSessionActive(false);  // a running utterance is ended without a hold
    EXPECT_FALSE(watch.isInstalled());
    EXPECT_FALSE(model->isShortcutLive());
    model->handleShortcutPress();
    // Three of the four presses are missing: the one before sign-in, the one while the shortcut
    // was forbidden and the one after the session ended.
    EXPECT_EQ(calls, (std::vector<QString>{"begin", "lock", "end", "end without hold"}));
}

TEST_F(ModelFixture, EverySwitchStartsThePerAccountModelsOver) {
    signIn();
    model->setSessionActive(true);
    EXPECT_EQ(model->settings().phase().kind, services::PreferencesModel::Phase::Kind::loading);
    int resets = 0;
    // Connected after the switch on, so the single reset counted belongs to the switch off.
    QObject::connect(model.get(), &AppModel::sessionSwitched, [&] { ++resets; });
    model->setSessionActive(false);
    EXPECT_EQ(model->settings().phase().kind, services::PreferencesModel::Phase::Kind::idle);
    EXPECT_TRUE(model->connections().connections().isEmpty());
    EXPECT_EQ(model->languageSync().preferences(), nullptr);
    EXPECT_EQ(resets, 1);
}

TEST_F(ModelFixture, DecisionsAreRecordedNotedAndFirstSeen) {
    int changes = 0;
    QObject::connect(model.get(), &AppModel::lastUpdateDecisionChanged, [&] { ++changes; });
    // The first sight of version 2.5 does four things at once: it emits the change, passes the
    // decision to the required-update object, stores the version with its date, and logs it.
    model->applyUpdateDecision(updates::UpdateDecision::available(offer));
    EXPECT_EQ(model->lastUpdateDecision(), updates::UpdateDecision::available(offer));
    EXPECT_EQ(required.decision(), updates::UpdateDecision::available(offer));
    EXPECT_EQ(defaults.string(updates::UpdateNotice::firstSeenVersionKey), QString("2.5"));
    EXPECT_TRUE(stripLog().contains("update available: 2.5 build 900"));
    EXPECT_TRUE(model->showsUpdateBadge());

    // The same version again keeps the first date.
    const auto firstSeen = defaults.object(updates::UpdateNotice::firstSeenAtKey);
    // Both the running clock and the wall time move on by an hour, so a date written again would
    // differ from the one read above.
    clock.advance(std::chrono::hours(1));
    clock.setWallNow(clock.wallNow().addSecs(3600));
    model->applyUpdateDecision(updates::UpdateDecision::available(offer));
    EXPECT_EQ(defaults.object(updates::UpdateNotice::firstSeenAtKey), firstSeen);
    // Applying an equal decision again emits no change, so the count is still 1.
    EXPECT_EQ(changes, 1);

    // A required decision raises the block; the empty decision after it must lower the block as
    // well as clear the last decision.
    model->applyUpdateDecision(updates::UpdateDecision::required(offer));
    EXPECT_TRUE(required.isBlocking());
    model->applyUpdateDecision(updates::UpdateDecision::none());
    EXPECT_FALSE(required.isBlocking());
    EXPECT_TRUE(model->lastUpdateDecision().isNone());
}

TEST_F(ModelFixture, ADecisionDuringDictationIsAppliedWhenItEnds) {
    dictating = true;
    // The decision is kept aside: neither the last decision nor the block may change under a user
    // who is speaking.
    model->applyUpdateDecision(updates::UpdateDecision::required(offer));
    EXPECT_TRUE(model->lastUpdateDecision().isNone());
    EXPECT_FALSE(required.isBlocking());
    EXPECT_TRUE(log.contains("OrvelleMac.strip", "decision held: the user is dictating"));

    // Lowering the flag tells the model nothing, because it is merely read through a callback. The
    // call of dictationEnded is what applies the held decision.
    dictating = false;
    model->dictationEnded();
    EXPECT_EQ(model->lastUpdateDecision(), updates::UpdateDecision::required(offer));
    EXPECT_TRUE(required.isBlocking());
}

TEST_F(ModelFixture, StagesReachTheUpdateWindowAndTheBadge) {
    struct Case {
        updates::UpdateStage stage;
        bool badge;
    };
    // A failure earns the badge when it still carries an offer. Progress, checking and being up to
    // date do not.
    const std::vector<Case> cases{
        {updates::UpdateStage::found(offer, false), true},
        {updates::UpdateStage::readyToRelaunch(offer, false), true},
        {updates::UpdateStage::failed("no", offer, false), true},
        {updates::UpdateStage::failed("no", std::nullopt, false), false},
        {updates::UpdateStage::downloading(1, 2), false},
        {updates::UpdateStage::checking(), false},
        {updates::UpdateStage::upToDate(), false},
    };
    // All stages pass through one model, so the fourth row also proves that the badge goes away
    // after the three that show it.
    for (const auto& c : cases) {
        model->stageChanged(c.stage);
        EXPECT_EQ(model->updateStage(), c.stage);
        EXPECT_EQ(required.stage(), c.stage);
        EXPECT_EQ(model->showsUpdateBadge(), c.badge) << static_cast<int>(c.stage.kind());
    }
    // A pending decision shows the badge whatever the stage.
    model->applyUpdateDecision(updates::UpdateDecision::available(offer));
    // Downloading alone gave no badge in the table above, so the badge here comes from the pending
    // decision.
    model->stageChanged(updates::UpdateStage::downloading(1, 2));
    EXPECT_TRUE(model->showsUpdateBadge());
}

TEST_F(ModelFixture, ActivationPresentsAKeptStageOnlyOnTheDashboardAndSyncsOnlySignedIn) {
    model->stageChanged(updates::UpdateStage::found(offer, false));
    model->refreshOnActivation();
    EXPECT_EQ(host->shows, 0);  // the dashboard is not on screen
    // Attaching presents the kept stage by itself, without another activation.
    required.attach();
    EXPECT_EQ(host->shows, 1);
    // Hides the window by hand and resets the prompt, so the next two activations differ in the
    // active flag alone: inactive leaves the count at 1, active makes it 2.
    host->visible = false;
    required.resetPrompt();
    active = false;
    model->refreshOnActivation();
    EXPECT_EQ(host->shows, 1);
    active = true;
    model->refreshOnActivation();
    EXPECT_EQ(host->shows, 2);
}

TEST_F(ModelFixture, ScreenLinksAndBrowserReturns) {
    int pendingChanges = 0;
    QObject::connect(&links, &screens::OpenLinks::pendingChanged, [&] { ++pendingChanges; });
    model->handleDeepLink(QString("orvelle://open/permissions"));
    // The same screen twice leaves the pending link unchanged, hence one signal, yet the
    // application comes forward both times.
    model->handleDeepLink(QString("orvelle://open/permissions"));
    EXPECT_EQ(links.pending(), screens::OpenLinks::Screen::permissions);
    EXPECT_EQ(pendingChanges, 1);
    EXPECT_EQ(activations, 2);
    EXPECT_TRUE(stripLog().contains("opened from an email link — permissions"));
    model->handleDeepLink(QString("orvelle://OPEN/home"));  // letter case counts: a browser return
    EXPECT_EQ(links.pending(), screens::OpenLinks::Screen::permissions);
    EXPECT_EQ(activations, 3);

    // Another scheme: nothing at all.
    model->handleDeepLink(QString("https://open/home"));
    // The scheme is compared with its letter case as well, so this link is ignored just like the
    // https one and the count stays at 3.
    model->handleDeepLink(QString("Orvelle://connected"));
    EXPECT_EQ(activations, 3);

    // A return nobody waits for is logged and dropped; one that is awaited resumes its flow. The waiting
    // flow sees the host as written.
    model->handleDeepLink(QString("orvelle://connected"));
    EXPECT_EQ(activations, 4);
    // Bringing the application forward happens within the call, but the verdict that nobody was
    // waiting arrives later, so the log has to be awaited.
    ASSERT_TRUE(orvelle::testing::waitUntil(
        [&] { return stripLog().contains("a orvelle link nobody was waiting for — connected"); }));
    bool taken = false;
    // Waits for a link whose host is exactly "connected". UrlText reads the host from the text;
    // QUrl would lower its letters and make "Connected" match too.
    auto wait = inbox.wait(
        "connect", std::chrono::seconds(600), [](const QString& u) { return UrlText::host(u) == QLatin1String("connected"); },
        model.get(), [&](BrowserReturn::Result result) { taken = result.has_value(); });
    model->handleDeepLink(QString("orvelle://Connected?ok=1"));
    ASSERT_TRUE(orvelle::testing::waitUntil(
        [&] { return stripLog().contains("a orvelle link nobody was waiting for — Connected"); }));
    // Checked after the log line, when the link has certainly been turned down. The wait itself
    // goes on and takes the next link.
    EXPECT_FALSE(taken);
    model->handleDeepLink(QString("orvelle://connected?ok=1"));
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return taken; }));
    EXPECT_TRUE(stripLog().contains("returned from the browser — connected"));
}

TEST_F(ModelFixture, NetworkReturnRechecksAndRefreshesOnlyWhenItComesBack) {
    // A filled pointer shows that the model asked for its network watch during construction.
    ASSERT_TRUE(path);
    EXPECT_TRUE(model->networkIsAvailable());
    emit path->pathChanged(true);  // online at start: nothing
    EXPECT_TRUE(log.messages("Orvelle.network").isEmpty());
    emit path->pathChanged(false);
    EXPECT_FALSE(model->networkIsAvailable());
    EXPECT_EQ(log.messages("Orvelle.network"), QStringList{"network unavailable"});
    signIn();
    // Taken after signIn, whose own restore must not count as a recheck.
    const int profileReads = repo.restores.count;
    // The first report is the change from unavailable to available; the second repeats the known
    // state and must not log again.
    emit path->pathChanged(true);
    emit path->pathChanged(true);
    EXPECT_TRUE(model->networkIsAvailable());
    EXPECT_EQ(log.messages("Orvelle.network"), (QStringList{"network unavailable", "network available"}));
    EXPECT_EQ(repo.restores.count, profileReads);  // not offline: no recheck
    // The session is never switched on in this test; being signed in is enough for the stats to
    // load.
    EXPECT_EQ(model->stats().phase().kind, services::StatsModel::Phase::Kind::loading);
}

TEST_F(ModelFixture, SignInOutcomesAreReportedOnlyWithAPendingMethod) {
    model->signInOutcome(identity::AuthStore::SignInOutcome::cancelledOutcome());
    EXPECT_FALSE(telemetry.app.pendingSignInMethod.has_value());
    // With a method pending, a wrong code keeps it for the next attempt and a cancel clears it.
    telemetry.app.pendingSignInMethod = AuthMethod::google;
    model->signInOutcome(identity::AuthStore::SignInOutcome::failed(identity::AuthStore::SignInOutcome::Reason::wrongCode));
    EXPECT_EQ(telemetry.app.pendingSignInMethod, AuthMethod::google);  // a failure keeps the method
    model->signInOutcome(identity::AuthStore::SignInOutcome::cancelledOutcome());
    EXPECT_FALSE(telemetry.app.pendingSignInMethod.has_value());
}

TEST_F(ModelFixture, PickersAskForTheMainWindow) {
    // Each picker handler leads to one activation, with nobody signed in.
    model->spokenLanguages().onOpenPicker();
    model->translation().onOpenPicker();
    EXPECT_EQ(activations, 2);
}

// An Accessibility grant given after the last quit is resolved as the model starts, before the stored
// session is back: its lifecycle fact waits for the restore and goes out with the user's token.
TEST(ModelStart, AFactRecordedBeforeTheRestoreGoesOutWithTheUsersToken) {
    orvelle::testing::ModelParts parts;
    orvelle::testing::LoopbackHttpServer controlPlane;
    orvelle::testing::IngestionPeer ingestion;
    // The overrides are state of the whole process, so they are cleared here and again at the end
    // to keep tests independent of each other.
    Endpoints::Runtime::clearOverrides();
    parts.defaults.setString(Endpoints::controlPlaneOverrideKey, controlPlane.baseUrl());
    parts.defaults.setString(telemetry::analyticsURLOverrideKey, ingestion.baseUrl());
    parts.defaults.setString(telemetry::analyticsTokenOverrideKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
    // Dated a minute before the clock's present time. Together with the trusted flag below, the
    // model finds the grant already given when it starts.
    parts.defaults.setDate(telemetry::PermissionTelemetry::pendingAccessibilityKey, parts.clock.wallNow().addSecs(-60));
    parts.accessibility.trusted = true;
    auto model = std::make_unique<AppModel>(parts.dependencies());
    ASSERT_TRUE(parts.telemetry.telemetry.isStarted());
    EXPECT_FALSE(parts.defaults.contains(telemetry::PermissionTelemetry::pendingAccessibilityKey)) << "the grant was resolved";

    const QString facts = QStringLiteral("/api/v1/lifecycle/facts");
    // Scans the server's requests afresh on every call, so it can serve both as the condition of
    // the wait and as the final reading.
    const auto factRequests = [&] {
        QList<orvelle::testing::HttpRequest> found;
        for (const auto& r : controlPlane.requests())
            if (r.path == facts) found << r;
        return found;
    };
    parts.signIn(*model);
    // The fact needs the user's token, so token requests have to be answered while waiting;
    // otherwise the request would never leave.
    ASSERT_TRUE(orvelle::testing::settleAnsweringTokens(parts.repo, [&] { return !factRequests().isEmpty(); }))
        << "the fact never went out";
    const auto sent = factRequests();
    // Exactly one request: the fact must be neither lost nor sent twice. The ASSERT also guards
    // the indexing below.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("authorization"), QByteArray("Bearer token-1"));
    EXPECT_EQ(sent[0].json()["detail"].toString(), QStringLiteral("accessibility"));
    // The model goes before the overrides are cleared, because its clients look up the address
    // whenever a request starts.
    model.reset();
    Endpoints::Runtime::clearOverrides();
}

// A logo the service lists a connector with that would take the renderer seconds (7 KB of rings in uses of
// uses), fetched and drawn as the connect-tools step shows: the window keeps answering, and the
// connector's own logo stays.
TEST(ModelStart, AHostileConnectorLogoLeavesTheWindowAnswering) {
    orvelle::testing::ModelParts parts;
    orvelle::testing::LoopbackHttpServer controlPlane;
    Endpoints::Runtime::clearOverrides();
    parts.defaults.setString(Endpoints::controlPlaneOverrideKey, controlPlane.baseUrl());
    QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="1024" height="1024">)"
                     R"(<defs><g id="l0"><circle cx="5" cy="5" r="4" fill="none" stroke="#000" stroke-width="2"/></g>)";
    // Each level refers to the one below 100 times, so the drawing grows from 100 circles to
    // 10,000 and then 1,000,000 while the text stays small. The limit of 4000 shapes is already
    // passed at the second level.
    for (int level = 1; level <= 3; ++level) {
        svg += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 100; ++i) svg += R"(<use xlink:href="#l)" + QByteArray::number(level - 1) + R"("/>)";
        svg += "</g>";
    }
    svg += R"(</defs><use xlink:href="#l3"/></svg>)";
    const QString logo = controlPlane.baseUrl() + "/logos/mail.svg";
    // The handler keeps copies of the picture and its address. The connector list points back to
    // this same server, so the logo is fetched through the ordinary path.
    controlPlane.setHandler([svg, logo](const orvelle::testing::HttpRequest& r) {
        using orvelle::testing::HttpReply;
        if (r.path == "/api/v1/connections/connectors")
            return HttpReply::json(200, R"({"connectors":[{"tool":"Mail","slug":"gmail","logo_url":")" + logo.toUtf8() + R"("}]})");
        if (r.path == "/api/v1/connections") return HttpReply::json(200, orvelle::testing::connectionsSnapshotJson({}));
        if (r.path == "/logos/mail.svg") {
            HttpReply picture;
            picture.headers = {{"Content-Type", "image/svg+xml"}};
            picture.body = svg;
            return picture;
        }
        return HttpReply::json(404, "{}");
    });
    auto model = std::make_unique<AppModel>(parts.dependencies());
    parts.signIn(*model);
    orvelle::testing::LogCapture log;
    onboarding::GiveContextScreen step(model->connections(), model->connectorLogos(), [] {}, [] {}, [] {});
    step.resize(700, 600);
    step.show();
    const QString refused = "logo " + logo + " not shown: an SVG of more than 4000 shapes";
    // Measures the longest time the event loop was held up until the refusal is logged. The
    // condition also answers waiting token requests, without which the connectors would not be
    // fetched.
    const auto stall = orvelle::testing::longestStallUntil([&] {
        while (!parts.repo.tokens.pending.empty()) parts.repo.tokens.answer(QStringLiteral("token-1"));
        return log.contains("Orvelle.network", refused);
    });
    // The measurement yields just a duration, so the refusal is checked on its own; a short stall
    // would prove nothing if the logo had never been reached.
    EXPECT_TRUE(log.contains("Orvelle.network", refused)) << log.messages("Orvelle.network").join('\n').toStdString();
    EXPECT_LT(stall, std::chrono::milliseconds(500)) << "the window stood still";
    EXPECT_EQ(model->connectorLogos().picture(QUrl(logo)), std::nullopt) << "the connector's own logo stays";
    // Refusing the picture must not cost the connector its place in the list.
    EXPECT_EQ(model->connections().connectors().size(), 1);
    Endpoints::Runtime::clearOverrides();
}

// The model with a dictation controller over in-memory audio, desktop and gateway.
struct DictationWiring : ModelFixture {
    // The base constructor has already built a model. It is dropped before the second one is built
    // over the same parts, and the new one gets no setDictationActivity, so its activity comes
    // from the real controller.
    DictationWiring() {
        // Stored before the second model exists, so it finds both values when it is constructed.
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        defaults.setBoolean(QStringLiteral("dictationSoundsEnabled"), false);
        model.reset();
        auto d = dependencies();
        d.activate = [this] { ++activations; };
        d.isApplicationActive = [this] { return active; };
        d.shortcutWatch = &watch;
        model = std::make_unique<AppModel>(std::move(d));
    }
    dictation::Dictation& controller() { return model->dictation(); }
    // Runs the event loop until the phase is reached; the result is false if it never comes.
    bool phaseIs(dictation::DictationPhase::Kind kind) {
        return orvelle::testing::waitUntil([&] { return controller().phase().is(kind); });
    }
};

TEST_F(DictationWiring, TheShortcutCarriesADictationToTheFocusedFieldAndItsEndReachesTheUpdates) {
    using K = dictation::DictationPhase::Kind;
    // The gateway was built together with the model and was given its token source.
    EXPECT_TRUE(gatewayTokens);
    // Nothing before the session runs.
    model->handleShortcutPress();
    EXPECT_TRUE(controller().phase().is(K::idle));
    EXPECT_TRUE(gateway->transcribers.empty());

    signIn();
    model->setSessionActive(true);
    model->handleShortcutPress();
    ASSERT_TRUE(phaseIs(K::listening));
    EXPECT_TRUE(model->dictationActivity().isDictating);
    // A decision while dictating waits for the dictation's end. Every decision applied is kept: the poll
    // that follows the release asks the (unreachable) control plane and may replace it at once.
    std::vector<updates::UpdateDecision> applied;
    // Keeps a copy of every decision as it is applied, since the last decision alone could already
    // be the poll's answer by the time it is read.
    QObject::connect(model.get(), &AppModel::lastUpdateDecisionChanged, model.get(),
                     [&] { applied.push_back(model->lastUpdateDecision()); });
    model->applyUpdateDecision(updates::UpdateDecision::required(offer));
    EXPECT_TRUE(model->lastUpdateDecision().isNone());
    EXPECT_TRUE(applied.empty());

    model->handleShortcutRelease(1.5);
    // One transcriber in all: the press before sign-in opened none.
    ASSERT_EQ(gateway->transcribers.size(), 1u);
    // The final text alone does not end the utterance; the stream is finished as well, as the
    // service would do it.
    gateway->transcriber().events->yield(FinalTranscript(QStringLiteral("Hello there."), LanguageTag(QStringLiteral("en"))));
    gateway->transcriber().events->finish();
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !desktop->typed.empty(); }));
    EXPECT_EQ(desktop->typed.front(), QStringLiteral("Hello there."));
    // The text is typed before the controller returns to idle, so idle needs a wait of its own.
    ASSERT_TRUE(phaseIs(K::idle));
    EXPECT_FALSE(model->dictationActivity().isDictating);
    EXPECT_TRUE(model->dictationActivity().lastFinished.has_value());
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !applied.empty(); }));
    EXPECT_EQ(applied.front(), updates::UpdateDecision::required(offer));
}

TEST_F(DictationWiring, SelectedTextIsTranslatedOverTheDictationsGateway) {
    signIn();
    model->setSessionActive(true);
    // The translator has to be in place once the session runs; the calls below rely on it.
    ASSERT_TRUE(model->translation().translator);
    std::optional<settingsmodels::Translation::TranslationResult> result;
    model->translation().translator(QStringLiteral("hola"), QStringLiteral("en"), {}).then(model.get(), [&](auto r) {
        result = r;
    });
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, settingsmodels::Translation::TranslationResult(QStringLiteral("translated")));
    ASSERT_EQ(gateway->textRequests.size(), 1u);
    // The request carries the selected text first, followed by a bar.
    EXPECT_TRUE(gateway->textRequests[0].startsWith(QStringLiteral("hola|")));

    gateway->answerText = [](dictation::Done<std::variant<QString, TransportError>> done) {
        done(TransportError::overloaded());
    };
    // Emptied first, or the wait below would be satisfied by the earlier answer.
    result.reset();
    model->translation().translator(QStringLiteral("hola"), QStringLiteral("en"), {}).then(model.get(), [&](auto r) {
        result = r;
    });
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return result.has_value(); }));
    // A transport error still completes the call, with a result that holds no text, so the caller
    // is not left waiting.
    EXPECT_FALSE(result->has_value());
}

TEST_F(DictationWiring, SigningOutEndsARunningDictationAndStopsItsCapture) {
    using K = dictation::DictationPhase::Kind;
    signIn();
    model->setSessionActive(true);
    model->handleShortcutPress();
    ASSERT_TRUE(phaseIs(K::listening));
    // Taken while the dictation runs and held here, so its stop count can still be read after the
    // session has ended.
    auto session = gateway->lastSession();
    ASSERT_TRUE(session);

    model->setSessionActive(false);
    // The phase and the microphone are checked without waiting, because switching off ends both
    // within the call. The gateway session stops later and is awaited.
    EXPECT_TRUE(controller().phase().is(K::idle));
    EXPECT_FALSE(audio->engine().running);
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return session->stops > 0; }));
    // An utterance cut off by the sign-out is dropped and never typed.
    EXPECT_TRUE(desktop->typed.empty());
    // The shortcut no longer reaches it.
    model->handleShortcutPress();
    EXPECT_TRUE(controller().phase().is(K::idle));
}

}  // namespace

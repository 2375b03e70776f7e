/*
 * Runs the complete flow once through the real screens and checks what it leaves behind. The setup
 * builds the models over an X server, a loopback HTTP server and recording fakes, then joins them
 * in one view. The loop does what each step needs, such as pressing a key or supplying a dictated
 * text, and clicks that screen's continue button. The checks after the loop cover completion,
 * reported steps, the skipped connection and requests to the server.
 */
#include "onboarding/OnboardingScreens.h"

#include "core/UserDefaults.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11ModifierWatch.h"
#include "input/desktop/X11RawInput.h"
#include "input/shortcut/PushToTalk.h"
#include "input/testsupport/UserKeyboard.h"
#include "onboarding/GiveContextScreen.h"
#include "onboarding/GuidedExerciseScreen.h"
#include "onboarding/JustSayItScreen.h"
#include "onboarding/SetupPage.h"
#include "onboarding/SetupPermissionsScreen.h"
#include "onboarding/ShortcutKeyScreen.h"
#include "services/ConnectionsModel.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "settingsmodels/SpokenLanguages.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/testsupport/RecordedTelemetry.h"
#include "testing/EventLoop.h"
#include "onboarding/testsupport/OnboardingFakes.h"
#include "testing/ManualClock.h"
#include "ui/testsupport/HeldPictures.h"
#include "ui/testsupport/Screens.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace orvelle;
using namespace orvelle::onboarding;
using namespace std::chrono_literals;
using Step = Onboarding::Step;
using namespace orvelle::testing;

namespace {

// Fills the model's redirect dependency; the walk starts no connection, so no result has to come
// from it.
struct NoRedirect final : services::ConnectRedirecting {
    Async<services::ConnectRedirectResult> open(const QUrl&, const QString&) override { return Async<services::ConnectRedirectResult>::Promise().future(); }
};

}  // namespace

// The whole flow over the real screens: granted permissions, the real shortcut watch under the test
// session's X server (the key is pressed on the shortcut step), a practice dictation on the first practice,
// and the connect-tools step against the control plane on loopback.
TEST(OnboardingScreens, WalksTheRealStepsFromStartToFinish) {
    input::X11Connection x;
    // A machine without a display skips the test, while a display on which raw input cannot be
    // watched fails it below.
    if (!x.isOpen()) GTEST_SKIP() << "no X server";
    input::X11RawInput raw(x);
    ASSERT_TRUE(raw.isWatching());
    // The watch refers to raw and the shortcut to the watch, so they are declared in this order
    // and destroyed in reverse.
    input::X11ModifierWatch watch(raw);
    orvelle::testing::ManualClock clock;
    InMemoryUserDefaults defaults;
    int presses = 0;
    input::PushToTalk ptt({.onPress = [&] { ++presses; }, .onRelease = [](std::optional<double>) {}, .onLock = [] {}}, watch,
                          clock, defaults, [](input::ShortcutTelemetryKey, bool) {});
    ptt.start();

    orvelle::testing::ControlPlaneFixture service;
    std::mutex mutex;
    int extractions = 0;
    // The handler and the test body share the extraction count, so both take the mutex around it.
    service.server.setHandler([&](const orvelle::testing::HttpRequest& r) {
        std::lock_guard lock(mutex);
        // This exact path also begins with the connections prefix tested further down, so it must
        // be matched first or the connector list would be answered with a snapshot.
        if (r.path == "/api/v1/connections/connectors")
            return orvelle::testing::HttpReply::json(200, R"({"connectors":[{"tool":"Mail","slug":"gmail","buys":"Names"}]})");
        // Counts the request without returning; the general empty reply at the end answers it.
        if (r.path == "/api/v1/extraction/run") ++extractions;
        if (r.path.startsWith("/api/v1/connections")) return orvelle::testing::HttpReply::json(200, orvelle::testing::connectionsSnapshotJson({}));
        return orvelle::testing::HttpReply::json(200, "{}");
    });
    services::ConnectionsModel connections(services::ConnectorsClient(service.transport), services::ExtractionClient(service.transport),
                                 std::make_shared<NoRedirect>(), "orvelle", "orvelle://connected", service.clock);

    RecordingHost host;
    HeldPictures logos;
    settingsmodels::SpokenLanguages languages(defaults, clock, [] { return QStringList{"en_US"}; });
    GrantedPermissions permissions;
    SetupPermissionsModel permissionsModel(permissions, {}, clock);
    FakeDictation dictation;
    RecordedTelemetry recorded(clock, defaults);
    telemetry::LifecycleFacts facts;  // no client: the facts wait in its queue, where the test reads them
    int finished = 0;
    Onboarding flow(host, clock, [&] { ++finished; });
    // The view comes after everything its screens refer to, so it is destroyed first.
    OnboardingView view(flow, onboardingScreens({.clock = clock,
                                                    .permissions = permissionsModel,
                                                    .pushToTalk = ptt,
                                                    .languages = languages,
                                                    .dictation = dictation,
                                                    .connections = connections,
                                                    .logos = logos,
                                                    .telemetry = recorded.telemetry,
                                                    .facts = facts}));
    view.resize(1000, 660);
    // Showing the view calls appeared(), which reports the first step; the twelve step changes
    // that follow bring the total to 13.
    view.show();

    // One pass per step: the thirteenth click finds no following step and finishes the flow
    // instead.
    for (int i = 0; i < Onboarding::stepCount; ++i) {
        QWidget* screen = view.screen();
        ASSERT_NE(screen, nullptr) << i;
        switch (flow.step()) {
        // Has the model take up the granted permissions before the continue button is clicked.
        case Step::permissions: permissionsModel.refresh(); break;
        case Step::shortcut: {
            auto* shortcut = qobject_cast<ShortcutKeyScreen*>(screen);
            ASSERT_NE(shortcut, nullptr);
            orvelle::testing::UserKeyboard user;
            ASSERT_TRUE(user.isOpen());
            user.down("Control_R");
            // The key travels through the X server, so its effect arrives later and has to be
            // waited for.
            ASSERT_TRUE(orvelle::testing::waitUntil([&] { return shortcut->hasWorked(); }, 5s));
            user.up("Control_R");
            // Waits for the release as well, so that no key still counts as held when the next
            // step begins.
            ASSERT_TRUE(orvelle::testing::waitUntil([&] { return ptt.keysDown().empty(); }, 5s));
            break;
        }
        case Step::tryIt: {
            auto* practice = qobject_cast<GuidedExerciseScreen*>(screen);
            ASSERT_NE(practice, nullptr);
            // Stands for a completed dictation: idle again, no live preview, one finished text and
            // no rewrite. The fake keeps this state, and the improve step below relies on it.
            dictation.state = {PracticePhase::idle, {}, {QStringLiteral("Let's meet at 3")}, std::nullopt};
            emit dictation.changed();
            EXPECT_EQ(practice->progress(), 3);
            break;
        }
        case Step::improve: {
            auto* practice = qobject_cast<GuidedExerciseScreen*>(screen);
            ASSERT_NE(practice, nullptr);
            EXPECT_EQ(practice->paneText(), QStringLiteral("Let's meet at 3"));  // the newest kept text is the target
            EXPECT_EQ(host.lesson, Onboarding::lessonText);
            break;
        }
        case Step::connectTools: {
            auto* tools = qobject_cast<GiveContextScreen*>(screen);
            ASSERT_NE(tools, nullptr);
            // The rows come from the loopback server's connector list, so they are not there as
            // soon as the screen is built.
            ASSERT_TRUE(orvelle::testing::waitUntil([&] { return tools->listContent() == GiveContextScreen::ListContent::rows; }));
            break;
        }
        default: break;
        }
        // Looked up anew on each pass, because every step change replaces the screen together with
        // its button.
        QAbstractButton* next = continueOf(view.screen());
        ASSERT_NE(next, nullptr) << i;
        next->click();
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(host.completions, 1);
    // Leaving the connect-tools step with nothing connected is reported once, as the event and the fact.
    ASSERT_EQ(recorded.tracked("Step_skipped").size(), 1);
    EXPECT_EQ(recorded.tracked("Step_skipped").first().properties.value("screen_name"),
              platform::AnalyticsValue(QStringLiteral("connectors")));
    // With no client to send it, the fact is still pending and can be compared whole, which also
    // shows that no other fact was recorded.
    EXPECT_EQ(facts.pending(),
              QList<telemetry::LifecycleFacts::Fact>{telemetry::LifecycleFacts::Fact::stepSkipped(services::LifecycleFactsClient::Step::connectors)});
    EXPECT_EQ(presses, 0);  // trying the key on its step started no dictation
    EXPECT_EQ(host.viewed.size(), 13);
    // Leaving with nothing connected still asks for the extraction, which the model skips by itself.
    ASSERT_TRUE(orvelle::testing::waitUntil(
        [&] { return connections.extraction().kind == services::ConnectionsModel::ExtractionState::Kind::skipped; }));
    // Taken only after the wait above, since holding it during the wait would block the server's
    // handler.
    std::lock_guard lock(mutex);
    // Zero shows that the skip was decided in the model, with no extraction request reaching the
    // server.
    EXPECT_EQ(extractions, 0);
}

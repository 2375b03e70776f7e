/*
 * Tests the dashboard against a signed-in model whose words come from a loopback server. The
 * fixture signs the user in while it is constructed, each test then prepares words or links and
 * calls open(), and settle() answers token requests while waiting for loading to finish. The tests
 * follow words to the home card and the dictionary screen, and screen links to their destinations.
 */
#include "app/MacDashboardView.h"

#include "core/Endpoints.h"
#include "dictionary/MacDictionaryScreen.h"
#include "dictionary/testsupport/DictionaryPeer.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "screens/ConnectorViews.h"
#include "screens/MacHomeScreen.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "settings/MacProfileScreen.h"
#include "telemetry/TelemetryStack.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/MacWrappingChips.h"
#include "ui/testsupport/Screens.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::testing;
using Destination = MacDashboardView::Destination;

namespace {

const AuthUser ada{"user-1", "ada@example.com", QStringLiteral("Ada"), std::nullopt, false};

// A signed-in application model whose control plane is a loopback server holding the user's dictionary.
struct DashboardFixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse. The clock, defaults and fakes come
    // first because later members refer to them, and the dashboard comes last so that it goes
    // before the model it uses.
    ManualClock clock;
    InMemoryUserDefaults defaults;
    QTemporaryDir data;
    FakeAuthRepository repo;
    ControlPlaneFixture cp;
    DictionaryPeer peer{cp.server};
    TelemetryStack telemetry{clock, defaults, {data.path(), [] { return true; }, {}, {}, {}}};
    MacRequiredUpdate required;
    BrowserReturn inbox{clock};
    screens::MacOpenLinks links;
    std::unique_ptr<MacAppModel> model;
    std::unique_ptr<MacDashboardView> dashboard;

    DashboardFixture() {
        // Stored before the model is built, so that the override is already in place for anything
        // the model reads while starting.
        defaults.setString(Endpoints::controlPlaneOverrideKey, cp.server.baseUrl());
        model = std::make_unique<MacAppModel>(MacAppModel::Dependencies{
            clock, defaults, repo, telemetry, required, inbox, links, AuthConfig::current(), 700, {}, {},
            [] { return std::make_unique<platform::NetworkPathWatch>(); }, {}, nullptr, {}, [] {}, [] { return true; },
            [](const QUrl&) { return Async<bool>::ready(false); }, {}, nullptr, {}, {}, {}});
        // restore() puts the request to the fake repository, and the next line answers it with
        // ada; the request has to exist before it can be answered.
        model->auth().restore(0);
        repo.restores.answer(std::optional(ada));
    }

    // Kept out of the constructor so that a test can set words or links before the view exists.
    // WA_DontShowOnScreen lets show() deliver its events and make the widget visible without
    // putting a window on the display.
    void open() {
        dashboard = std::make_unique<MacDashboardView>(*model);
        dashboard->setAttribute(Qt::WA_DontShowOnScreen);
        dashboard->show();
    }

    // Waits for a condition while handing the signed-in user's token to every request that asks.
    bool settle(const std::function<bool()>& condition) {
        // Tokens are answered on each poll and not once up front, because loading may ask for
        // another while the wait is running.
        return waitUntil([&] {
            while (!repo.tokens.pending.empty()) repo.tokens.answer(QStringLiteral("token-1"));
            return condition();
        });
    }
};

TEST_F(DashboardFixture, TheUsersDictionaryReachesTheHomeCardAndTheDictionaryScreen) {
    peer.setWords({DictionaryPeer::Word::make("1", "Orvelle"), DictionaryPeer::Word::make("2", "Zürich")});
    open();
    EXPECT_EQ(dashboard->destination(), Destination::home);
    ASSERT_TRUE(settle([&] { return dashboard->dictionary().phase().isLoaded(); }));
    // Lets queued events run before the chips are read.
    QApplication::processEvents();
    ASSERT_NE(dashboard->homeScreen()->dictionaryChips(), nullptr);
    EXPECT_EQ(dashboard->homeScreen()->dictionaryChips()->model()->terms(), (QStringList{"Orvelle", "Zürich"}));

    // The sidebar switches the screen; the dictionary screen lists the same model's words.
    auto* sidebar = dashboard->sidebar();
    // Rows count from zero in Destination order, so 1 is the dictionary and 3, used below, is the
    // profile.
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(1).center().toPoint());
    EXPECT_EQ(dashboard->destination(), Destination::dictionary);
    EXPECT_TRUE(dashboard->dictionaryScreen()->isVisible());
    // Compares addresses: both must be one object, not two models with equal words.
    EXPECT_EQ(&dashboard->dictionaryScreen()->model(), &dashboard->dictionary());
    EXPECT_TRUE(settle([&] { return dashboard->dictionaryScreen()->rows().size() == 2; }));
    QApplication::processEvents();
    renderAndSave(*dashboard, "app-dashboard-dictionary");

    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(3).center().toPoint());
    EXPECT_EQ(dashboard->destination(), Destination::you);
    EXPECT_TRUE(dashboard->profileScreen()->isVisible());
    EXPECT_EQ(sidebar->destination(), Destination::you);
    dashboard->profileScreen()->rebuildNow();
    renderAndSave(*dashboard, "app-dashboard-profile");
}

TEST_F(DashboardFixture, ScreenLinksRouteToTheirScreenOnceShown) {
    // A link that waits while the dashboard is not on screen is followed when it shows.
    links.setPending(screens::MacOpenLinks::Screen::permissions);
    open();
    EXPECT_EQ(dashboard->destination(), Destination::you);
    EXPECT_EQ(dashboard->sidebar()->destination(), Destination::you);

    // The dashboard is visible by now, so the link is expected to be followed during this call,
    // with no wait before the checks.
    links.setPending(screens::MacOpenLinks::Screen::connectors);
    EXPECT_EQ(dashboard->destination(), Destination::home);
    EXPECT_TRUE(dashboard->isShowingConnectors());
    auto* sheet = dashboard->window()->findChild<screens::MacConnectorsSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->close();
    // The flag may clear only after close() has returned, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !dashboard->isShowingConnectors(); }));
}

}  // namespace

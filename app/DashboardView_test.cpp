#include "app/DashboardView.h"

#include "app/LanguagesTourLayer.h"
#include "app/testsupport/ModelParts.h"

#include "core/Endpoints.h"
#include "dictionary/DictionaryModel.h"
#include "dictionary/DictionaryScreen.h"
#include "dictionary/testsupport/DictionaryPeer.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "screens/ConnectorViews.h"
#include "screens/HomeScreen.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "settings/LanguagesSheet.h"
#include "settings/LanguagesTour.h"
#include "settings/ProfileScreen.h"
#include "telemetry/TelemetryStack.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/SheetHost.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/WrappingChips.h"
#include "ui/testsupport/Screens.h"
#include "ui/testsupport/ToastFixture.h"
#include "settingsmodels/testsupport/SelectionFakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::testing;
using Destination = DashboardView::Destination;
using namespace std::chrono_literals;

namespace {

// A signed-in application model whose control plane is a loopback server holding the user's dictionary.
struct DashboardFixture : ::testing::Test, ModelParts {
    ControlPlaneFixture cp;
    DictionaryPeer peer{cp.server};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<DashboardView> dashboard;

    DashboardFixture() {
        defaults.setString(Endpoints::controlPlaneOverrideKey, cp.server.baseUrl());
        model = std::make_unique<AppModel>(dependencies());
        signIn(*model);
    }

    void open() {
        dashboard = std::make_unique<DashboardView>(*model, std::make_unique<DashboardModels>(*model));
        dashboard->setAttribute(Qt::WA_DontShowOnScreen);
        dashboard->show();
    }

    // Waits for a condition while handing the signed-in user's token to every request that asks.
    bool settle(const std::function<bool()>& condition) { return settleAnsweringTokens(repo, condition); }

    // Opens Home in an active session and runs until its dictionary, stats and tones have all failed; gives
    // the longest time the event loop stood still meanwhile.
    std::chrono::milliseconds openHomeUntilItsCallsFailed() {
        model->setSessionActive(true);
        open();
        return longestStallUntil([&] {
            while (!repo.tokens.pending.empty()) repo.tokens.answer(QStringLiteral("token-1"));  // as settle does
            const auto kind = dashboard->dictionary().phase().kind;
            if (kind == dictionary::DictionaryModel::Phase::Kind::loading) clock.advance(50ms);  // the first load's retry
            return kind == dictionary::DictionaryModel::Phase::Kind::failed && model->stats().isUnavailable() &&
                   model->settings().phase().kind == services::PreferencesModel::Phase::Kind::unavailable;
        });
    }
};

TEST_F(DashboardFixture, TheUsersDictionaryReachesTheHomeCardAndTheDictionaryScreen) {
    peer.setWords({DictionaryPeer::Word::make("1", "Orvelle"), DictionaryPeer::Word::make("2", "Zürich")});
    open();
    EXPECT_EQ(dashboard->destination(), Destination::home);
    ASSERT_TRUE(settle([&] { return dashboard->dictionary().phase().isLoaded(); }));
    QApplication::processEvents();
    ASSERT_NE(dashboard->homeScreen()->dictionaryChips(), nullptr);
    EXPECT_EQ(dashboard->homeScreen()->dictionaryChips()->model()->terms(), (QStringList{"Orvelle", "Zürich"}));

    // The sidebar switches the screen; the dictionary screen lists the same model's words.
    auto* sidebar = dashboard->sidebar();
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(1).center().toPoint());
    EXPECT_EQ(dashboard->destination(), Destination::dictionary);
    EXPECT_TRUE(dashboard->dictionaryScreen()->isVisible());
    EXPECT_EQ(&dashboard->dictionaryScreen()->model(), &dashboard->dictionary());
    EXPECT_TRUE(settle([&] { return dashboard->dictionaryScreen()->rows().size() == 2; }));
    QApplication::processEvents();
    renderAndSave(*dashboard, "app-dashboard-dictionary");

    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(3).center().toPoint());
    EXPECT_EQ(dashboard->destination(), Destination::you);
    EXPECT_TRUE(dashboard->profileScreen()->isVisible());
    EXPECT_EQ(sidebar->destination(), Destination::you);
    // The grants the profile shows are the settings' observation while it is on screen.
    EXPECT_TRUE(telemetry.permissions.observed(PermissionContext::settings).has_value());
    EXPECT_FALSE(telemetry.permissions.observed(PermissionContext::onboarding).has_value());
    dashboard->profileScreen()->rebuildNow();
    renderAndSave(*dashboard, "app-dashboard-profile");
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(0).center().toPoint());
    EXPECT_EQ(dashboard->destination(), Destination::home);
    EXPECT_FALSE(telemetry.permissions.observed(PermissionContext::settings).has_value());
}

// The application builds the dictionary a screen shows: nothing goes out before the screen is shown, then
// the words come from the application's control-plane address with the signed-in user's token.
TEST_F(DashboardFixture, AScreenOverTheModelsDictionaryLoadsWithTheSignedInUsersToken) {
    peer.setWords({DictionaryPeer::Word::make("1", "Ada")});
    const auto dictionaryRequests = [&] {
        QList<HttpRequest> found;
        for (const auto& request : cp.server.requests())
            if (request.path.startsWith(QStringLiteral("/api/v1/dictionary"))) found.append(request);
        return found;
    };
    orvelle::testing::RecordingAnnouncer announcer;
    ui::ToastCenter toasts{clock, announcer};
    dictionary::DictionaryScreen screen(std::make_unique<dictionary::DictionaryModel>(model->makeDictionary(), clock),
                                        {toasts, defaults, {}});
    QApplication::processEvents();
    EXPECT_TRUE(dictionaryRequests().isEmpty());  // nothing before the screen is shown
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.show();
    ASSERT_TRUE(waitUntil([&] {
        while (!repo.tokens.pending.empty()) repo.tokens.answer(QStringLiteral("user-token"));
        return screen.model().phase().isLoaded();
    }));
    EXPECT_EQ(screen.rows().size(), 1);
    ASSERT_FALSE(dictionaryRequests().isEmpty());
    EXPECT_EQ(dictionaryRequests().value(0).header("authorization"), "Bearer user-token");
}

static bool hasTryAgain(const QWidget& screen) {
    for (const ui::TextButton* b : screen.findChildren<ui::TextButton*>())
        if (b->label().text == u"Try again" && b->isVisibleTo(&screen) && b->isEnabled()) return true;
    return false;
}

// Home has listed an empty dictionary; then the service fails. However the dictionary page's own listing
// fails, the page shows that failure's sentence and "Try again", not an empty dictionary.
TEST_F(DashboardFixture, AFailedListingOnEnteringTheDictionaryShowsItsSentenceAndTryAgain) {
    struct Case {
        const char* name;
        HttpReply reply;
        QString text;
    };
    HttpReply cut = HttpReply::json(200, R"({"words":[{"id":"1","word":"Ada","kind":"word","source":"user"}],"total":1})");
    cut.cutOff = true;
    const QList<Case> cases{
        {"500", HttpReply::json(500, "{}"), "Something went wrong at our end. Try again in a moment."},
        {"503 with a detail", HttpReply::json(503, R"({"detail":"Down for maintenance until noon."})"),
         "Down for maintenance until noon."},
        {"a cut-off body", cut, "The service sent something we could not read. Try again in a moment."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.failListings(0, 0);
        open();
        ASSERT_TRUE(settle([&] { return dashboard->dictionary().phase().isLoaded(); }));
        peer.answerListings(c.reply);
        auto* sidebar = dashboard->sidebar();
        QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(1).center().toPoint());
        ASSERT_EQ(dashboard->destination(), Destination::dictionary);
        ASSERT_TRUE(settle([&] {
            // The first load tries once more after a short wait.
            const auto kind = dashboard->dictionary().phase().kind;
            if (kind == dictionary::DictionaryModel::Phase::Kind::loading) clock.advance(50ms);
            return kind == dictionary::DictionaryModel::Phase::Kind::failed;
        }));
        QApplication::processEvents();
        EXPECT_EQ(dashboard->dictionaryScreen()->listMessage(), c.text);
        EXPECT_TRUE(hasTryAgain(*dashboard->dictionaryScreen()));
    }
}

// Every control-plane call failing while Home opens keeps the window turning.
TEST_F(DashboardFixture, HomeWithEveryCallFailingKeepsTheWindowTurning) {
    cp.server.setHandler([](const HttpRequest&) { return HttpReply::json(500, R"({"detail":"It all fell over."})"); });
    const auto stall = openHomeUntilItsCallsFailed();
    EXPECT_EQ(dashboard->dictionary().phase().kind, dictionary::DictionaryModel::Phase::Kind::failed);
    EXPECT_TRUE(model->stats().isUnavailable());
    EXPECT_LT(stall, 150ms);
}

// Every control-plane call answered with megabytes (a list of words where stats, tones or settings were
// asked for): the answers are refused unread instead of parsed while the window waits.
TEST_F(DashboardFixture, HomeWithOutsizedAnswersKeepsTheWindowTurning) {
    QByteArray body = R"({"words":[)";
    for (int i = 0; i < 60000; ++i) {
        if (i) body += ',';
        body += R"({"id":")" + QByteArray::number(i) + R"(","word":"Word)" + QByteArray::number(i) +
                R"(","kind":"word","source":"user","created_at":"2026-01-01T00:00:00Z"})";
    }
    body += "]}";
    cp.server.setHandler([body](const HttpRequest&) { return HttpReply::json(200, body); });
    const auto stall = openHomeUntilItsCallsFailed();
    EXPECT_EQ(dashboard->dictionary().phase().kind, dictionary::DictionaryModel::Phase::Kind::failed);
    EXPECT_TRUE(model->stats().isUnavailable());
    EXPECT_LT(stall, 250ms);
}

TEST_F(DashboardFixture, ScreenLinksRouteToTheirScreenOnceShown) {
    // A link that waits while the dashboard is not on screen is followed when it shows.
    links.setPending(screens::OpenLinks::Screen::permissions);
    open();
    EXPECT_EQ(dashboard->destination(), Destination::you);
    EXPECT_EQ(dashboard->sidebar()->destination(), Destination::you);

    links.setPending(screens::OpenLinks::Screen::connectors);
    EXPECT_EQ(dashboard->destination(), Destination::home);
    EXPECT_TRUE(dashboard->isShowingConnectors());
    auto* sheet = dashboard->window()->findChild<screens::ConnectorsSheet*>();
    ASSERT_NE(sheet, nullptr);
    // Modal and centred over the dashboard like the other sheets, with or without a window manager.
    EXPECT_FALSE(sheet->isWindow());
    ui::SheetHost* host = ui::SheetHost::over(dashboard.get());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->sheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_LE((sheet->geometry().center() - dashboard->rect().center()).manhattanLength(), 2);
    sheet->close();
    EXPECT_TRUE(waitUntil([&] { return !dashboard->isShowingConnectors(); }));
}

// The sheet of a language picker on screen, by its title.
static settings::LanguagesSheet* shownLanguagesSheet(const QString& title) {
    for (QWidget* w : QApplication::allWidgets()) {
        auto* sheet = qobject_cast<settings::LanguagesSheet*>(w);
        if (!sheet || !sheet->isVisible()) continue;
        for (const ui::TextLabel* label : sheet->findChildren<ui::TextLabel*>())
            if (label->block().text() == title) return sheet;
    }
    return nullptr;
}

// The strip asking for a language picker brings the profile, where that picker opens; on the profile
// already, the profile stays and opens it.
TEST_F(DashboardFixture, APickerRequestFromTheStripOpensItOnTheProfile) {
    struct Case {
        const char* name;
        void (*request)(AppModel&);
        QString title;
    };
    const Case cases[] = {
        {"spoken language",
         [](AppModel& m) {
             // Five languages taken: one more heard is suggested, and the strip's "Add" asks for the picker.
             m.spokenLanguages().setPicked({"en", "de", "es", "it", "pt"});
             m.spokenLanguages().offer("fr", true);
             m.spokenLanguages().openPickerForSuggestion();
         },
         settings::LanguagesSheet::spokenTexts.title},
        {"translation language", [](AppModel& m) { m.translation().openPicker(); }, settings::LanguagesSheet::translationTexts.title},
    };
    for (const Case& c : cases) {
        for (const Destination from : {Destination::dictionary, Destination::you}) {
            SCOPED_TRACE(std::string(c.name) + " from " + DashboardView::label(from).toStdString());
            open();
            dashboard->setDestination(from);
            ASSERT_EQ(shownLanguagesSheet(c.title), nullptr);
            c.request(*model);
            EXPECT_EQ(dashboard->destination(), Destination::you);
            EXPECT_EQ(dashboard->sidebar()->destination(), Destination::you);
            EXPECT_TRUE(dashboard->profileScreen()->isVisible());
            settings::LanguagesSheet* sheet = nullptr;
            EXPECT_TRUE(waitUntil([&] { return (sheet = shownLanguagesSheet(c.title)) != nullptr; }));
            // Closed, it asks for nothing more.
            if (sheet)
                for (auto* button : sheet->findChildren<QAbstractButton*>())
                    if (button->accessibleName() == "Close") button->click();
            EXPECT_TRUE(waitUntil([&] { return shownLanguagesSheet(c.title) == nullptr; }));
            dashboard.reset();
        }
    }
}

// The tour, walked through the dashboard: it fades in over Home, points at the profile entry, moves on
// when the profile opens, and fades out for good.
TEST_F(DashboardFixture, LanguagesTourFadesInPointsTheWayAndEnds) {
    open();
    auto* layer = dashboard->tourLayer();
    ASSERT_NE(layer, nullptr);
    clock.advance(900ms);
    clock.advance(0ms);
    ASSERT_NE(layer->tour(), nullptr);
    EXPECT_EQ(layer->tour()->step(), settingsmodels::LanguagesTourStep::intro);
    EXPECT_TRUE(model->spokenLanguages().isTourShown());
    EXPECT_FALSE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(150ms);
    EXPECT_GT(layer->opacity(), 0.2);
    EXPECT_LT(layer->opacity(), 0.8);
    EXPECT_NE(layer->graphicsEffect(), nullptr);
    clock.advance(160ms);
    EXPECT_DOUBLE_EQ(layer->opacity(), 1.0);
    // Fully shown, it draws without the offscreen image a fade needs.
    EXPECT_EQ(layer->graphicsEffect(), nullptr);
    renderAndSave(*dashboard, "app-dashboard-tour-intro");

    // "Show me": the hole goes round the profile entry of the sidebar.
    auto buttons = layer->tour()->card()->findChildren<QAbstractButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    buttons.first()->click();
    EXPECT_EQ(model->spokenLanguages().tour(), settingsmodels::LanguagesTourStep::openYou);
    auto* sidebar = dashboard->sidebar();
    const QRectF anchor = sidebar->tourAnchor().translated(sidebar->mapTo(dashboard.get(), QPoint(0, 0)));
    ASSERT_TRUE(layer->tour()->hole());
    EXPECT_EQ(*layer->tour()->hole(), anchor.adjusted(-6, -6, 6, 6));

    // Another screen leaves the step; the profile moves it on and the hole finds the languages row.
    dashboard->setDestination(Destination::history);
    EXPECT_EQ(model->spokenLanguages().tour(), settingsmodels::LanguagesTourStep::openYou);
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(3).center().toPoint());
    EXPECT_EQ(model->spokenLanguages().tour(), settingsmodels::LanguagesTourStep::languages);
    dashboard->profileScreen()->rebuildNow();
    ASSERT_TRUE(waitUntil([&] {
        const auto hole = layer->tour()->hole();
        return hole && hole->left() > sidebar->geometry().right();
    }));
    renderAndSave(*dashboard, "app-dashboard-tour-languages");

    // The page scrolls under the tour: the hole moves with the row.
    auto* scroll = dashboard->profileScreen()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const int by = std::min(40, scroll->verticalScrollBar()->maximum());
    ASSERT_GT(by, 0);
    QApplication::processEvents();
    const QRectF before = *layer->tour()->hole();
    scroll->verticalScrollBar()->setValue(by);
    EXPECT_TRUE(waitUntil([&] {
        const auto hole = layer->tour()->hole();
        return hole && hole->top() == before.top() - by && hole->left() == before.left();
    }));

    // "Got it" ends it: faded out, the step cleared 0.3 s later, never again.
    buttons = layer->tour()->card()->findChildren<QAbstractButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    buttons.first()->click();
    EXPECT_TRUE(model->spokenLanguages().hasToured());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(300ms);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.0);
    EXPECT_FALSE(model->spokenLanguages().tour());
    EXPECT_TRUE(waitUntil([&] { return layer->tour() == nullptr; }));
    dashboard->hide();
    dashboard->setDestination(Destination::home);
    dashboard->show();
    clock.advance(2s);
    EXPECT_FALSE(model->spokenLanguages().tour());
}

}  // namespace

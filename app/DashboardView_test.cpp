#include "app/DashboardView.h"

#include "app/LanguagesTourLayer.h"
#include "app/testsupport/SignedInDashboard.h"

#include "core/Endpoints.h"
#include "dictionary/DictionaryModel.h"
#include "dictionary/DictionaryScreen.h"
#include "dictionary/DictionaryTexts.h"
#include "dictionary/testsupport/DictionaryPeer.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "input/testsupport/FocusHeard.h"
#include "input/testsupport/Person.h"
#include "input/testsupport/UserKeyboard.h"
#include "settings/DeleteAccountSheet.h"
#include "screens/ConnectorViews.h"
#include "input/shortcut/ShortcutPicker.h"
#include "screens/HistoryListView.h"
#include "screens/HistoryRowLayout.h"
#include "screens/HistoryRowStops.h"
#include "screens/HistoryScreenTexts.h"
#include "screens/HistoryScreen.h"
#include "screens/HistoryToolbar.h"
#include "screens/HomeScreen.h"
#include "services/ControlPlaneTransport.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "settings/LanguagesSheet.h"
#include "settings/LanguagesTour.h"
#include "settings/ProfileScreen.h"
#include "storage/HistoryStore.h"
#include "storage/testsupport/HistoryFixtures.h"
#include "telemetry/TelemetryStack.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "settings/Switch.h"
#include "settingsmodels/ProfileTexts.h"
#include "ui/FocusRing.h"
#include "ui/FocusVisible.h"
#include "ui/ConfirmDialog.h"
#include "ui/InteractiveButton.h"
#include "ui/SheetHost.h"
#include "ui/SymbolButton.h"
#include "ui/TickBox.h"
#include "ui/TabStops.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/WrappingChips.h"
#include "ui/testsupport/Screens.h"
#include "ui/testsupport/TabWalk.h"
#include "ui/testsupport/ToastFixture.h"
#include "updates/UpdateBar.h"
#include "settingsmodels/testsupport/SelectionFakes.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <atomic>
#include <mutex>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::testing;
using Destination = DashboardView::Destination;
using namespace std::chrono_literals;

namespace {

struct DashboardFixture : ::testing::Test, SignedInDashboard {
    // Waits for a condition while handing the signed-in user's token to every request that asks.
    bool settle(const std::function<bool()>& condition) { return settleAnsweringTokens(repo, condition); }
    // Opens the dashboard as the active window, which the keyboard's focus needs.
    bool openActive() {
        open();
        dashboard->hide();
        dashboard->setAttribute(Qt::WA_DontShowOnScreen, false);
        dashboard->resize(1200, 760);
        dashboard->show();
        dashboard->activateWindow();
        return waitUntil([&] { return dashboard->isActiveWindow(); });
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

// Every control-plane call failing while Home opens ends each of its calls, and the window keeps turning
// while they are under way: the peer holds each answer until the window's event loop has turned a few more
// times since the call arrived (counted by a timer that fires on every turn), which a window that waited
// for its calls would never do (bench/dashboard_home_bench measures how long it stands still).
TEST_F(DashboardFixture, HomeWithEveryCallFailingKeepsTheWindowTurning) {
    std::atomic<int> turns = 0;
    QTimer everyTurn;
    everyTurn.setInterval(0);
    QObject::connect(&everyTurn, &QTimer::timeout, [&turns] { ++turns; });
    everyTurn.start();
    std::mutex mutex;
    QStringList heldUntilTurned, neverTurned;
    cp.server.setHandler([&](const HttpRequest& r) {
        const int arrived = turns;
        const bool turned = waitOffTheLoopUntil([&] { return turns >= arrived + 3; }, std::chrono::seconds(20));
        std::lock_guard lock(mutex);
        (turned ? heldUntilTurned : neverTurned).append(r.path);
        return HttpReply::json(500, R"({"detail":"It all fell over."})");
    });
    openHomeUntilItsCallsFailed();
    EXPECT_EQ(dashboard->dictionary().phase().kind, dictionary::DictionaryModel::Phase::Kind::failed);
    EXPECT_TRUE(model->stats().isUnavailable());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(neverTurned.isEmpty()) << "the window stood still while waiting for " << neverTurned.join(", ").toStdString();
    EXPECT_GE(heldUntilTurned.size(), 3) << "the dictionary, the stats and the settings were asked";
}

// Every control-plane call answered with megabytes (a list of words where stats, tones or settings were
// asked for): each answer is stopped as soon as it outgrows the bound, unread, instead of being copied and
// parsed while the window waits (bench/dashboard_home_bench measures how long the window stands still).
TEST_F(DashboardFixture, HomeWithOutsizedAnswersKeepsTheWindowTurning) {
    cp.server.setHandler([body = outsizedAnswer()](const HttpRequest&) { return HttpReply::json(200, body); });
    struct Answer {
        QString path;
        QNetworkReply::NetworkError error;
        qint64 unread;
    };
    std::vector<Answer> answers;
    for (QNetworkAccessManager* session : model->findChildren<QNetworkAccessManager*>())
        QObject::connect(session, &QNetworkAccessManager::finished, session, [&answers](QNetworkReply* reply) {
            answers.push_back({reply->url().path(), reply->error(), reply->bytesAvailable()});
        });
    openHomeUntilItsCallsFailed();
    EXPECT_EQ(dashboard->dictionary().phase().kind, dictionary::DictionaryModel::Phase::Kind::failed);
    EXPECT_TRUE(model->stats().isUnavailable());
    QSet<QString> paths;
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.path.toStdString());
        paths.insert(answer.path);
        // Stopped on the way, or (when it all came in while the window was busy) left unread.
        EXPECT_TRUE(answer.error == QNetworkReply::OperationCanceledError ||
                    answer.unread > services::ControlPlaneTransport::maxAnswerBytes)
            << answer.error << " with " << answer.unread << " bytes unread";
    }
    EXPECT_GE(paths.size(), 3) << "the dictionary, the stats and the settings were asked";
}

// The update notice the program builds from the updater's stage reaches Home as the Profile's bar; an
// update on its way shows none.
TEST_F(DashboardFixture, HomeShowsTheProfilesUpdateBarForTheProgramsNotice) {
    open();
    dashboard->resize(1200, 760);
    model->stageChanged(updates::UpdateStage::readyToRelaunch(updates::UpdateOffer{"2.5", 900, ""}, false));
    updates::UpdateBar* bar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QWidget* foot = dashboard->homeScreen()->updateBar();
        return foot && (bar = foot->findChild<updates::UpdateBar*>()) && bar->isVisible();
    }));
    EXPECT_EQ(bar->accessibleName(), "A new version is ready. Restarting is all it takes. Restart.");
    renderAndSave(*dashboard, "dashboard-home-update-ready");
    model->stageChanged(updates::UpdateStage::downloading(1, 2));
    EXPECT_TRUE(waitUntil([&] { return dashboard->homeScreen()->updateBar() == nullptr; }));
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

// Tab from the sidebar into each screen reaches only controls a screen reader can say something about:
// never the page's scroll area (it only scrolls) nor another nameless widget.
TEST_F(DashboardFixture, TabIntoEachScreenReachesOnlyNamedControls) {
    open();
    dashboard->resize(1200, 760);
    auto* sidebar = dashboard->sidebar();
    QWidget* lastRow = sidebar->rowElement(int(screens::DashSidebar::allDestinations().size()) - 1);
    ASSERT_NE(lastRow, nullptr);
    for (const Destination d : screens::DashSidebar::allDestinations()) {
        SCOPED_TRACE(DashboardView::label(d).toStdString());
        dashboard->setDestination(d);
        // The screen's calls answered: no token asked for, and no new request since the last look.
        int requestsSeen = -1;
        ASSERT_TRUE(settleAnsweringTokens(repo, [&] {
            const int now = cp.server.requestCount();
            return std::exchange(requestsSeen, now) == now;
        }));
        const QList<QWidget*> reached =
            tabWalk(lastRow, 15, [&](QWidget* w) { return w == sidebar || sidebar->isAncestorOf(w); });
        QStringList names;
        for (QWidget* w : reached) names << spokenName(w) + QStringLiteral(" (") + w->metaObject()->className() + ')';
        for (QWidget* w : reached) {
            EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(w), nullptr) << names.join(", ").toStdString();
            EXPECT_FALSE(spokenName(w).trimmed().isEmpty()) << names.join(", ").toStdString();
        }
    }
}

// The history's language column names a language as the profile's catalogue does, not as the locale
// data would, and shows a code the catalogue lacks as it is.
TEST_F(DashboardFixture, TheHistoryNamesLanguagesAsTheCatalogueDoes) {
    storage::testsupport::SealingFixture keys;
    QTemporaryDir folder;
    auto store = std::make_shared<storage::HistoryStore>(folder.filePath("history.sealed"), keys.sealing);
    historyStores = [store](const QString&) { return store; };
    struct Case {
        const char* language;
        std::optional<const char*> translatedTo;
        QString shown;
    };
    const std::vector<Case> cases{
        {"zh", std::nullopt, "Mandarin"},
        {"no", std::nullopt, "Norwegian"},
        {"pt-BR", std::nullopt, "pt-BR"},
        {"other", "de", QString::fromUtf8("Other \u2192 German")},
        {"en", "xx", QString::fromUtf8("English \u2192 xx")},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto record = storage::testsupport::makeRecord(ada.id, 1000 + double(i), QStringLiteral("said %1").arg(i));
        record.language = LanguageTag(QString::fromLatin1(cases[i].language));
        if (cases[i].translatedTo) record.translatedTo = LanguageTag(QString::fromLatin1(*cases[i].translatedTo));
        ASSERT_TRUE(store->save(record));
    }
    open();
    dashboard->setDestination(Destination::history);
    auto* screen = dashboard->findChild<screens::HistoryScreen*>();
    ASSERT_NE(screen, nullptr);
    QStringList names;
    ASSERT_TRUE(waitUntil([&] {
        names.clear();
        if (screen->list())
            for (const auto& e : screen->list()->accessibleElements()) names << e.name;
        return names.contains("said 0");
    })) << "the rows never showed";
    for (const Case& c : cases) EXPECT_TRUE(names.contains(c.shown)) << c.language << ": " << names.join(" | ").toStdString();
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

    // "Show me": the hole goes round the profile entry of the sidebar. The keyboard is on it from the
    // start, not on the dimmed page.
    auto buttons = layer->tour()->card()->findChildren<QAbstractButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    // (The window is never shown on a screen, so never active: where its keyboard would be is its focus child.)
    EXPECT_EQ(dashboard->focusWidget(), buttons.first())
        << "the keyboard is on " << (dashboard->focusWidget() ? dashboard->focusWidget()->accessibleName().toStdString() : "nothing");
    QTest::keyClick(buttons.first(), Qt::Key_Space);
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

// A mouse user sees no focus ring: the keyboard the window's activation put on the sidebar's Home row
// and the pages' first controls the switches moved it to show none, screen after screen, until Tab.
TEST_F(DashboardFixture, AMouseUserSeesNoFocusRingUntilTab) {
    ui::FocusVisible rule;
    ASSERT_TRUE(openActive());
    auto* sidebar = dashboard->sidebar();
    sidebar->rowElement(0)->setFocus(Qt::ActiveWindowFocusReason);
    // Whether the control with the keyboard wears a ring inside its left edge.
    const auto ringed = [&](const QString& name) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused) return false;
        const QImage image = renderAndSave(*dashboard, name);
        return near(pixelAt(image, focused->mapTo(dashboard.get(), QPointF(1, focused->height() / 2.0))), ui::FocusRing::color, 30);
    };
    const int destinations = int(screens::DashSidebar::allDestinations().size());
    for (int row : {1, 2, 3, 0}) {
        ASSERT_LT(row, destinations);
        SCOPED_TRACE(row);
        QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(row).center().toPoint());
        ASSERT_TRUE(settleAnsweringTokens(repo, [&] { return QApplication::focusWidget() != nullptr; }));
        EXPECT_FALSE(ringed(QStringLiteral("app-dashboard-clicked-%1").arg(row))) << "a ring after a click";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(ringed("app-dashboard-tab")) << "no ring after Tab";
}

// The pages stay where the user left them and show no ring for a mouse user: Profile opened by a click
// (the focus that was on Home goes to the Profile's first control) stays at its top, its first section's
// title whole under the page title; a click on the history's sync switch, lower down, leaves the page
// where it was while the page is rebuilt, so that the next click lands where it was aimed.
TEST_F(DashboardFixture, AClickedProfileStaysWhereTheUserLeftIt) {
    ui::FocusVisible rule;
    ASSERT_TRUE(openActive());
    ASSERT_TRUE(settleAnsweringTokens(repo, [&] { return QApplication::focusWidget() != nullptr; }));
    // Where the window's activation left the keyboard: on the page, as on Home's first control.
    QWidget* onHome = ui::firstTabStop(dashboard->homeScreen());
    ASSERT_NE(onHome, nullptr);
    onHome->setFocus();

    auto* sidebar = dashboard->sidebar();
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(3).center().toPoint());
    ASSERT_EQ(dashboard->destination(), Destination::you);
    settings::ProfileScreen* profile = dashboard->profileScreen();
    auto* scroll = profile->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(settleAnsweringTokens(repo, [&] { return profile->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "the page opened scrolled";
    QWidget* languages = profile->findChild<QWidget*>(settingsmodels::ProfileTexts::languages().title);
    ASSERT_NE(languages, nullptr);
    EXPECT_GE(languages->mapTo(scroll->viewport(), QPoint(0, 0)).y(), 0) << "the section's title is cut off";
    EXPECT_FALSE(ui::FocusVisible::shows(QApplication::focusWidget())) << "a ring on the page opened by a click";
    renderAndSave(*dashboard, "app-dashboard-profile-clicked");

    const auto switchNamed = [&](const QString& name) {
        for (auto* s : profile->findChildren<settings::Switch*>())
            if (s->accessibleName() == name && s->isVisibleTo(profile)) return s;
        return static_cast<settings::Switch*>(nullptr);
    };
    settings::Switch* sync = switchNamed(QStringLiteral("Sync history across your devices"));
    settings::Switch* launch = switchNamed(QStringLiteral("Launch at login"));
    ASSERT_NE(sync, nullptr);
    ASSERT_NE(launch, nullptr);
    const bool launchBefore = launch->isChecked();
    // The switch in sight, the page well away from its top.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int at = scroll->verticalScrollBar()->value();
    ASSERT_GT(at, 0);
    ASSERT_TRUE(scroll->viewport()->rect().contains(sync->mapTo(scroll->viewport(), sync->rect().center())));
    QTest::mouseClick(sync, Qt::LeftButton);
    // The page is rebuilt once the setup answers: the switch is a new one.
    ASSERT_TRUE(settleAnsweringTokens(repo, [&] { return switchNamed(QStringLiteral("Sync history across your devices")) != sync; }));
    QApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at) << "the page jumped under the pointer";
    settings::Switch* launchNow = switchNamed(QStringLiteral("Launch at login"));
    ASSERT_NE(launchNow, nullptr);
    EXPECT_EQ(launchNow->isChecked(), launchBefore);
    EXPECT_FALSE(ui::FocusVisible::shows(QApplication::focusWidget()));
    renderAndSave(*dashboard, "app-dashboard-profile-sync-clicked");
}

namespace {

// A history of the dashboard's own, in a sealed file that goes with the test.
struct LocalHistory {
    storage::testsupport::SealingFixture keys;
    QTemporaryDir folder;
    std::shared_ptr<storage::HistoryStore> store =
        std::make_shared<storage::HistoryStore>(folder.filePath("history.sealed"), keys.sealing);
    explicit LocalHistory(SignedInDashboard& fixture) {
        fixture.historyStores = [store = store](const QString&) { return store; };
    }
};

// What a screen reader says of the control that holds the keyboard.
QString keyboardOn() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? spokenName(focus) : QStringLiteral("nothing");
}

// The shown control of `within` that a screen reader calls `name` (and describes so, when given).
QAbstractButton* control(const QWidget* within, const QString& name, const QString& description = {}) {
    for (auto* b : within->findChildren<QAbstractButton*>())
        if (b->isVisible() && spokenName(b) == name && (description.isEmpty() || b->accessibleDescription() == description)) return b;
    return nullptr;
}

// A person's key press: it goes to the widget that holds the keyboard.
void press(Qt::Key key) {
    ASSERT_NE(QApplication::focusWidget(), nullptr) << "the keyboard is nowhere";
    QTest::keyClick(QApplication::focusWidget(), key);
}

// Return in the confirmation that just opened, once the keyboard is on its confirm button (the window
// manager activates the dialog; here the test does).
void confirmByKeyboard(const QString& confirmName) {
    ASSERT_TRUE(waitUntil([&] {
        auto* dialog = qobject_cast<ui::ConfirmDialog*>(QApplication::activeWindow());
        if (!dialog) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<ui::ConfirmDialog*>(w); d && d->isVisible()) d->activateWindow();
            return false;
        }
        return QApplication::focusWidget() == dialog->confirmButton();
    })) << "the keyboard is on " << keyboardOn().toStdString();
    EXPECT_EQ(keyboardOn(), confirmName);
    press(Qt::Key_Return);
}

}  // namespace

// A Profile switch set with the real pointer takes the keyboard, with no ring: the next Tab (a real key)
// goes on from that switch to the control after it, and the page, which showed that control already,
// stays where it was. Before, the keyboard stayed where it had been (the page's top), and Tab jumped there.
TEST_F(DashboardFixture, AClickedSwitchHandsTabOnFromItself) {
    if (!inAccessibleChild()) return;
    ui::FocusVisible rule;
    Person person;
    ASSERT_TRUE(person.hands.isOpen());
    ASSERT_TRUE(openInFront());
    dashboard->setDestination(Destination::you);
    settings::ProfileScreen* profile = dashboard->profileScreen();
    auto* scroll = profile->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(settle([&] { return profile->isVisible() && ui::firstControl(profile) != nullptr; }));
    ui::firstControl(profile)->setFocus(Qt::OtherFocusReason);
    const auto switchNamed = [&](const QString& name) {
        for (auto* s : profile->findChildren<settings::Switch*>())
            if (s->accessibleName() == name && s->isVisible()) return s;
        return static_cast<settings::Switch*>(nullptr);
    };
    const auto inView = [&](QWidget* w) {
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    for (const QString name : {QStringLiteral("Launch at login"), QStringLiteral("Sync history across your devices")}) {
        SCOPED_TRACE(name.toStdString());
        settings::Switch* clicked = switchNamed(name);
        ASSERT_NE(clicked, nullptr);
        // The switch and the control after it both in view.
        const QList<QWidget*> order = ui::tabStops(dashboard.get());
        ASSERT_GE(order.indexOf(clicked), 0);
        ASSERT_LT(order.indexOf(clicked) + 1, order.size());
        const QString nextName = spokenName(order[order.indexOf(clicked) + 1]);
        scroll->ensureWidgetVisible(order[order.indexOf(clicked) + 1], 0, 24);
        scroll->ensureWidgetVisible(clicked, 0, 24);
        ASSERT_TRUE(inView(clicked) && inView(order[order.indexOf(clicked) + 1]));
        const bool before = clicked->isChecked();
        const QPointer<settings::Switch> was = clicked;
        ASSERT_TRUE(person.click(clicked)) << "the click never arrived";
        // Set, or the page rebuilt once the change was taken up: the switch is then one made anew.
        ASSERT_TRUE(settle([&] { return switchNamed(name) && (switchNamed(name) != was || was->isChecked() != before); }));
        settleAnsweringTokens(repo, [&] { return keyboardOn() == name; }, 2s);
        QApplication::processEvents();
        EXPECT_EQ(keyboardOn(), name) << "the click left the keyboard elsewhere";
        EXPECT_FALSE(ui::FocusVisible::shows(QApplication::focusWidget())) << "a ring after a click";
        const int scrolled = scroll->verticalScrollBar()->value();
        person.hands.tap("Tab");
        person.hands.sync();
        EXPECT_TRUE(waitUntil([&] { return keyboardOn() == nextName; }, 3s))
            << "Tab went to " << keyboardOn().toStdString() << ", not " << nextName.toStdString();
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled) << "the page jumped";
        // Set back, by keyboard, for the next case.
        person.hands.chord({"Shift_L"}, "Tab");
        person.hands.sync();
        waitUntil([&] { return keyboardOn() == name; }, 3s);
    }
}

// Home's "View All" opens its page with the keyboard on that page's first control: not on a control the
// page had the last time it was shown (a row's Remove, where a second Space would ask to remove a word),
// nor on a nameless filler.
TEST_F(DashboardFixture, ViewAllPutsTheKeyboardOnTheNewPagesFirstControl) {
    const LocalHistory history(*this);
    ASSERT_TRUE(history.store->save(storage::testsupport::makeRecord(ada.id, 1000, QStringLiteral("said once"))));
    peer.setWords({W("1", "Ada"), W("2", "Bea")});
    ASSERT_TRUE(openInFront());
    ASSERT_TRUE(settle([&] { return dashboard->dictionary().phase().isLoaded(); }));
    dashboard->setDestination(Destination::dictionary);
    ASSERT_TRUE(settle([&] { return control(dashboard->dictionaryScreen(), "Remove Bea") != nullptr; }));
    control(dashboard->dictionaryScreen(), "Remove Bea")->setFocus(Qt::TabFocusReason);
    struct Case {
        QString leadsTo;
        Destination opens;
        QString first;
    };
    const Case cases[] = {
        {"Opens Your Dictionary", Destination::dictionary, "Search words"},
        {"Opens History", Destination::history, QString(screens::HistoryToolbar::searchAccessibleName)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leadsTo.toStdString());
        dashboard->setDestination(Destination::home);
        QAbstractButton* viewAll = nullptr;
        ASSERT_TRUE(settle([&] { return (viewAll = control(dashboard->homeScreen(), "View All", c.leadsTo)) != nullptr; }));
        viewAll->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        EXPECT_EQ(dashboard->destination(), c.opens);
        EXPECT_TRUE(waitUntil([&] { return keyboardOn() == c.first; }))
            << "the keyboard is on " << keyboardOn().toStdString() << " "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "");
    }
}

// A word removed with the keyboard alone: Space on its Remove, Return in the confirmation (which opens
// with the keyboard on its confirm button). The word goes, and the keyboard goes to the next row's Remove,
// else the previous row's, else the page's first control; never to the sidebar. The same when the Remove
// is clicked while the keyboard is on the page itself (a click beside the controls put it there): the
// next row's, not the first row's.
TEST_F(DashboardFixture, RemovingAWordLeavesTheKeyboardOnTheNextRow) {
    peer.setWords({W("1", "Ada"), W("2", "Bea"), W("3", "Cy")});
    ASSERT_TRUE(openInFront());
    dashboard->setDestination(Destination::dictionary);
    ASSERT_TRUE(settle([&] { return dashboard->dictionaryScreen()->rows().size() == 3; }));
    struct Case {
        QString word;
        QString then;
        bool clicked = false;
    };
    const Case cases[] = {{"Bea", "Remove Cy", true}, {"Cy", "Remove Ada"}, {"Ada", "Search words"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        QAbstractButton* remove = control(dashboard->dictionaryScreen(), "Remove " + c.word);
        ASSERT_NE(remove, nullptr);
        if (c.clicked) {
            dashboard->dictionaryScreen()->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(remove, Qt::LeftButton);
        } else {
            remove->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Space);
        }
        confirmByKeyboard("Remove");
        const auto held = [&] {
            QStringList words;
            for (const auto& w : peer.words()) words << w.word;
            return words;
        };
        // Back in the window (as the window manager activates it once the dialog has gone).
        EXPECT_TRUE(settle([&] {
            if (!dashboard->isActiveWindow()) dashboard->activateWindow();
            return !held().contains(c.word) && dashboard->isActiveWindow() && keyboardOn() == c.then;
        })) << "the keyboard is on " << keyboardOn().toStdString() << "; the service holds " << held().join(", ").toStdString();
    }
}

// History's "Clean up" gives way to "Leave Clean up" and back: the keyboard moves on to the control that
// now stands there, not to the sidebar.
TEST_F(DashboardFixture, CleanUpAndLeavingItKeepTheKeyboardInTheToolbar) {
    const LocalHistory history(*this);
    ASSERT_TRUE(history.store->save(storage::testsupport::makeRecord(ada.id, 1000, QStringLiteral("said once"))));
    ASSERT_TRUE(openInFront());
    dashboard->setDestination(Destination::history);
    auto* screen = dashboard->findChild<screens::HistoryScreen*>();
    ASSERT_NE(screen, nullptr);
    const QString cleanUp = "Choose dictations to remove";
    ASSERT_TRUE(waitUntil([&] { return control(screen, cleanUp) != nullptr; }));
    control(screen, cleanUp)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return keyboardOn() == "Leave Clean up"; })) << "the keyboard is on " << keyboardOn().toStdString();
    press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return keyboardOn() == cleanUp; })) << "the keyboard is on " << keyboardOn().toStdString();
}

namespace {

// The keyboard's way into the history row that reads `text`, or none.
screens::HistoryRowStops* historyRow(const screens::HistoryScreen* screen, const QString& text) {
    auto* list = screen->findChild<screens::HistoryListView*>();
    if (!list) return nullptr;
    for (auto* row : list->rowStops())
        if (row->accessibleDescription() == text && row->isVisible()) return row;
    return nullptr;
}

}  // namespace

// A dictation deleted with the keyboard alone: Space on its row's Delete, Return in the confirmation. The
// row goes and the keyboard goes to the next row's Delete, as Your Dictionary's Remove does, else the
// previous row's, else the screen's first control; never to the sidebar, never nowhere.
TEST_F(DashboardFixture, DeletingADictationLeavesTheKeyboardOnTheNextRow) {
    const LocalHistory history(*this);
    for (const auto& [at, text] : {std::pair{3000.0, "newest"}, {2000.0, "middle"}, {1000.0, "oldest"}})
        ASSERT_TRUE(history.store->save(storage::testsupport::makeRecord(ada.id, at, QString::fromLatin1(text))));
    ASSERT_TRUE(openInFront());
    dashboard->setDestination(Destination::history);
    auto* screen = dashboard->findChild<screens::HistoryScreen*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return historyRow(screen, "oldest") != nullptr; }));
    struct Case {
        QString text;
        QString then;  // the row whose Delete takes the keyboard; none: the screen
    };
    const Case cases[] = {{"middle", "oldest"}, {"oldest", "newest"}, {"newest", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        screens::HistoryRowStops* row = historyRow(screen, c.text);
        ASSERT_NE(row, nullptr);
        row->deleteButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        confirmByKeyboard(screens::HistoryScreenTexts::deleteOne(storage::HistoryRecord::Kind::dictation).confirmTitle);
        const auto expected = [&]() -> QWidget* {
            // The emptied history has no control: the screen itself keeps the keyboard.
            if (c.then.isEmpty()) return ui::firstControl(screen) ? ui::firstControl(screen) : screen;
            auto* next = historyRow(screen, c.then);
            return next ? next->deleteButton() : nullptr;
        };
        EXPECT_TRUE(settle([&] {
            if (!dashboard->isActiveWindow()) dashboard->activateWindow();
            return historyRow(screen, c.text) == nullptr && dashboard->isActiveWindow() && expected() &&
                   QApplication::focusWidget() == expected();
        })) << "the keyboard is on " << keyboardOn().toStdString();
        EXPECT_FALSE(keyboardOn().isEmpty()) << "the keyboard is on a nameless element";
    }
}

// Clean-up removes the ticked rows, chosen and confirmed with the keyboard alone: the keyboard goes on to
// the toolbar's control that now stands where "Remove" stood.
TEST_F(DashboardFixture, RemovingTheTickedDictationsKeepsTheKeyboardInTheToolbar) {
    const LocalHistory history(*this);
    for (const auto& [at, text] : {std::pair{2000.0, "kept"}, {1000.0, "ticked"}})
        ASSERT_TRUE(history.store->save(storage::testsupport::makeRecord(ada.id, at, QString::fromLatin1(text))));
    ASSERT_TRUE(openInFront());
    dashboard->setDestination(Destination::history);
    auto* screen = dashboard->findChild<screens::HistoryScreen*>();
    ASSERT_NE(screen, nullptr);
    const QString cleanUp = "Choose dictations to remove";
    ASSERT_TRUE(waitUntil([&] { return control(screen, cleanUp) != nullptr && historyRow(screen, "ticked"); }));
    control(screen, cleanUp)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        auto* row = historyRow(screen, "ticked");
        return row && row->tickBox()->isVisible();
    }));
    historyRow(screen, "ticked")->tickBox()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    QAbstractButton* remove = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* b : screen->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && spokenName(b).startsWith("Remove")) remove = b;
        return remove != nullptr;
    }));
    remove->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    confirmByKeyboard(screens::HistoryScreenTexts::removeSelected(1).confirmTitle);
    EXPECT_TRUE(settle([&] {
        if (!dashboard->isActiveWindow()) dashboard->activateWindow();
        return historyRow(screen, "ticked") == nullptr && dashboard->isActiveWindow() && keyboardOn() == cleanUp;
    })) << "the keyboard is on " << keyboardOn().toStdString();

    // Escape from a row's tick box leaves clean-up: the keyboard stays on that row, on its first button.
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        auto* row = historyRow(screen, "kept");
        return row && row->tickBox()->isVisible();
    }));
    historyRow(screen, "kept")->tickBox()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] {
        auto* row = historyRow(screen, "kept");
        return row && !row->tickBox()->isVisible() && QApplication::focusWidget() == row->copyButton();
    })) << "the keyboard is on " << keyboardOn().toStdString();
}

// "Add a word" opens its sheet with the keyboard in the word field: typing goes in at once. The sheet has
// no default or cancel key (Return and Escape in the field leave it as it is); its Add Word and Cancel
// buttons, reached by Tab, add or cancel, and either way the keyboard comes back to "Add a word".
TEST_F(DashboardFixture, TheAddWordSheetTakesTypingAndItsButtonsFromTheKeyboard) {
    peer.setWords({W("1", "Ada")});
    ASSERT_TRUE(openInFront());
    dashboard->setDestination(Destination::dictionary);
    auto* screen = dashboard->dictionaryScreen();
    ASSERT_TRUE(settle([&] { return screen->rows().size() == 1; }));
    const auto held = [&] {
        QStringList words;
        for (const auto& w : peer.words()) words << w.word;
        words.sort();
        return words;
    };
    struct Case {
        QString button;
        QStringList after;
    };
    const Case cases[] = {{"Cancel", {"Ada"}}, {"Add Word", {"Ada", "Zed"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        QAbstractButton* add = control(screen, "Add a word");
        ASSERT_NE(add, nullptr);
        add->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        ui::SheetHost* host = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (host = ui::SheetHost::over(dashboard.get())) && keyboardOn() == "Word"; }))
            << "the keyboard is on " << keyboardOn().toStdString();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Zed"));
        renderAndSave(*dashboard, QStringLiteral("app-add-word-typed-%1").arg(c.button).remove(' '));
        press(Qt::Key_Return);
        press(Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(ui::SheetHost::over(dashboard.get()), host) << "Return or Escape closed the sheet";
        EXPECT_EQ(held(), QStringList{"Ada"}) << "Return added the word";
        const auto onButton = [&] { return keyboardOn() == c.button; };
        for (int i = 0; i < 8 && !onButton(); ++i) press(Qt::Key_Tab);
        ASSERT_TRUE(onButton()) << "Tab never reached " << c.button.toStdString();
        press(Qt::Key_Space);
        EXPECT_TRUE(settle([&] { return !ui::SheetHost::over(dashboard.get()) && held() == c.after && keyboardOn() == "Add a word"; }))
            << "the keyboard is on " << keyboardOn().toStdString() << "; the service holds " << held().join(", ").toStdString();
    }
}

// Where the program puts the keyboard for a mouse user (as the list does when a row is deleted), no row
// shows tinted and no hidden button is drawn; once the user moves the keyboard (Shift+Tab) the row and its
// buttons show, and they follow the window's keyboard state as it goes and comes back. Your Dictionary's
// Remove, drawn only for the pointer or the keyboard, follows the same rule.
TEST_F(DashboardFixture, ButtonsDrawnForTheKeyboardShowOnlyInKeyboardMode) {
    ui::FocusVisible rule;
    const LocalHistory history(*this);
    for (const auto& [at, text] : {std::pair{2000.0, "newest"}, {1000.0, "oldest"}})
        ASSERT_TRUE(history.store->save(storage::testsupport::makeRecord(ada.id, at, QString::fromLatin1(text))));
    peer.setWords({W("1", "Ada"), W("2", "Bea")});
    ASSERT_TRUE(openActive());
    auto* sidebar = dashboard->sidebar();
    const auto clickSidebar = [&](Destination to) {
        const auto all = screens::DashSidebar::allDestinations();
        const auto row = int(std::ranges::find(all, to) - all.begin());
        QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(row).center().toPoint());
        ASSERT_EQ(dashboard->destination(), to);
    };
    clickSidebar(Destination::history);
    auto* screen = dashboard->findChild<screens::HistoryScreen*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return historyRow(screen, "oldest") != nullptr; }));
    auto* list = screen->findChild<screens::HistoryListView*>();
    screens::HistoryRowStops* oldest = historyRow(screen, "oldest");
    oldest->deleteButton()->setFocus(Qt::OtherFocusReason);
    // Whether the row wears the tint of the keyboard's row and draws its buttons.
    const auto shown = [&](const QString& name) {
        const QImage image = renderAndSave(*list, name);
        const QColor left = pixelAt(image, QPointF(4, oldest->geometry().center().y()));
        const bool tinted = near(left, screens::HistoryRowLayout::hoverTint, 2) && !near(left, Qt::white, 2);
        EXPECT_EQ(tinted, oldest->deleteButton()->isPainted()) << "the tint and the buttons disagree";
        return tinted && oldest->copyButton()->isPainted();
    };
    EXPECT_FALSE(shown("history-keyboard-put-for-mouse")) << "the keyboard's row shows to a mouse user";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), oldest->copyButton());
    EXPECT_TRUE(shown("history-after-shift-tab"));
    ui::FocusVisible::set(dashboard.get(), false);
    EXPECT_FALSE(shown("history-keyboard-state-off"));
    ui::FocusVisible::set(dashboard.get(), true);
    EXPECT_TRUE(shown("history-keyboard-state-on"));

    clickSidebar(Destination::dictionary);
    ASSERT_TRUE(settle([&] { return control(dashboard->dictionaryScreen(), "Remove Bea") != nullptr; }));
    auto* remove = qobject_cast<ui::InteractiveButton*>(control(dashboard->dictionaryScreen(), "Remove Bea"));
    ASSERT_NE(remove, nullptr);
    remove->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(remove->isPainted()) << "Remove drawn for a mouse user";
    ui::FocusVisible::set(dashboard.get(), true);
    EXPECT_TRUE(remove->isPainted()) << "Remove not drawn for the keyboard";
}

namespace {

// The shown control of `within` whose spoken name starts with `prefix`.
QAbstractButton* controlStarting(const QWidget* within, const QString& prefix) {
    for (auto* b : within->findChildren<QAbstractButton*>())
        if (b->isVisible() && spokenName(b).startsWith(prefix)) return b;
    return nullptr;
}

}  // namespace

// Every sheet of the window, opened from the keyboard: it is a dialog named by its title on the bus, opens
// with the keyboard on its first control (or its field), keeps Tab inside, answers Escape, and gives the
// keyboard back to the control that opened it (the page's first control for one opened by a link).
TEST_F(DashboardFixture, EverySheetKeepsTheKeyboardAndAnswersEscape) {
    peer.setWords({W("1", "Ada")});
    ASSERT_TRUE(openInFront());
    struct Case {
        Destination at;
        QString opener;  // the start of its spoken name; none: opened by a link
        QString title;
    };
    const Case cases[] = {
        {Destination::you, "Dictation shortcut, ", input::ShortcutPicker::title()},
        {Destination::you, "Languages you speak: ", settings::LanguagesSheet::spokenTexts.title},
        {Destination::you, "Your languages: ", settings::LanguagesSheet::translationTexts.title},
        {Destination::you, "Delete Account", "Delete your account?"},
        {Destination::home, {}, screens::ConnectorsSheet::title()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.opener.isEmpty() ? c.title : c.opener).toStdString());
        dashboard->setDestination(c.at);
        QWidget* const pages[] = {dashboard->homeScreen(), dashboard->dictionaryScreen(), dashboard->profileScreen()};
        QWidget* page = c.at == Destination::home ? pages[0] : c.at == Destination::dictionary ? pages[1] : pages[2];
        ASSERT_NE(page, nullptr);
        QString openerName;
        if (c.opener.isEmpty()) {
            ASSERT_TRUE(settle([&] { return ui::firstControl(page) != nullptr; }));
            ui::firstControl(page)->setFocus(Qt::TabFocusReason);
            openerName = keyboardOn();
            dashboard->showConnectors();
        } else {
            QAbstractButton* opener = nullptr;
            ASSERT_TRUE(settle([&] { return (opener = controlStarting(page, c.opener)) != nullptr; }));
            openerName = spokenName(opener);
            opener->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Space);
        }
        ui::SheetHost* host = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (host = ui::SheetHost::over(dashboard.get())) && host->sheet(); }));
        QWidget* sheet = host->sheet();
        QAccessibleInterface* bus = QAccessible::queryAccessibleInterface(sheet);
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(bus->role(), QAccessible::Dialog);
        EXPECT_EQ(bus->text(QAccessible::Name), c.title);
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() == ui::firstControl(sheet); }))
            << "the keyboard is on " << keyboardOn().toStdString();
        const qsizetype stops = ui::tabStops(sheet).size();
        for (qsizetype i = 0; i < stops + 2; ++i) {
            press(Qt::Key_Tab);
            ASSERT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << "Tab left the sheet for " << keyboardOn().toStdString();
        }
        press(Qt::Key_Escape);
        EXPECT_TRUE(settle([&] { return !ui::SheetHost::over(dashboard.get()) && keyboardOn() == openerName; }))
            << "the keyboard is on " << keyboardOn().toStdString() << "; the sheet is "
            << (ui::SheetHost::over(dashboard.get()) ? "still up" : "gone");
    }
}

// The confirmations, asked from the keyboard: a dialog named by its title, opened with the keyboard on its
// confirm button; Escape cancels (nothing goes) and the keyboard is back on the control that asked.
TEST_F(DashboardFixture, EveryConfirmationAnswersEscapeAndGivesTheKeyboardBack) {
    const LocalHistory history(*this);
    ASSERT_TRUE(history.store->save(storage::testsupport::makeRecord(ada.id, 1000, QStringLiteral("said once"))));
    peer.setWords({W("1", "Ada")});
    ASSERT_TRUE(openInFront());
    struct Case {
        Destination at;
        QString asker;
        QString title;
    };
    const Case cases[] = {
        {Destination::dictionary, "Remove Ada", dictionary::DictionaryTexts::confirmRemoveWordTitle("Ada")},
        {Destination::history, "Delete", screens::HistoryScreenTexts::deleteOne(storage::HistoryRecord::Kind::dictation).title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asker.toStdString());
        dashboard->setDestination(c.at);
        QAbstractButton* asker = nullptr;
        ASSERT_TRUE(settle([&] {
            for (auto* b : dashboard->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(dashboard.get()) && spokenName(b).startsWith(c.asker)) asker = b;
            return asker != nullptr;
        }));
        const QString askerName = spokenName(asker);
        asker->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QPointer<ui::ConfirmDialog> dialog;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<ui::ConfirmDialog*>(w); d && d->isVisible()) dialog = d;
            if (dialog && !dialog->isActiveWindow()) dialog->activateWindow();
            return dialog && QApplication::focusWidget() == dialog->confirmButton();
        })) << "the keyboard is on " << keyboardOn().toStdString();
        QAccessibleInterface* bus = QAccessible::queryAccessibleInterface(dialog);
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(bus->role(), QAccessible::Dialog);
        EXPECT_EQ(bus->text(QAccessible::Name), c.title);
        press(Qt::Key_Escape);
        EXPECT_TRUE(settle([&] {
            if (!dashboard->isActiveWindow()) dashboard->activateWindow();
            return (!dialog || !dialog->isVisible()) && dashboard->isActiveWindow() && keyboardOn() == askerName;
        })) << "the keyboard is on " << keyboardOn().toStdString();
        EXPECT_EQ(peer.words().size(), 1u);
    }
}

// Each step of Delete Account closed by keyboard (Escape, real keys) gives the keyboard back to "Delete
// Account" in one move: a screen reader is told of no control on the way, such as the sidebar's "Home".
TEST_F(DashboardFixture, ClosingADeleteAccountStepMovesTheKeyboardOnceBack) {
    if (!inAccessibleChild()) return;
    ui::FocusVisible rule;
    UserKeyboard keys;
    ASSERT_TRUE(keys.isOpen());
    ASSERT_TRUE(openInFront());
    dashboard->setDestination(Destination::you);
    QWidget* profile = dashboard->profileScreen();
    QAbstractButton* opener = nullptr;
    ASSERT_TRUE(settle([&] { return (opener = controlStarting(profile, "Delete Account")) != nullptr; }));
    const QString openerName = spokenName(opener);
    FocusHeard bus;
    ASSERT_TRUE(bus.listening());
    ASSERT_TRUE(bus.heardOnceMoving(profile, openerName));
    for (int steps = 0; steps < 3; ++steps) {
        SCOPED_TRACE(steps);
        ASSERT_TRUE(settle([&] { return (opener = controlStarting(profile, "Delete Account")) != nullptr; }));
        opener->setFocus(Qt::TabFocusReason);
        keys.tap("space");
        keys.sync();
        ui::SheetHost* host = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (host = ui::SheetHost::over(dashboard.get())) && host->sheet(); }));
        auto* sheet = qobject_cast<settings::DeleteAccountSheet*>(host->sheet());
        ASSERT_NE(sheet, nullptr);
        for (int i = 0; i < steps; ++i) {
            ui::TextButton* primary = sheet->primaryButton();
            ASSERT_TRUE(primary && primary->isEnabled());
            primary->setFocus(Qt::TabFocusReason);
            keys.tap("space");
            keys.sync();
            ASSERT_TRUE(waitUntil([&] { return sheet->primaryButton() != primary; }));
            if (i == 0) {  // a reason picked, so that the next step opens
                QAbstractButton* reason = nullptr;
                for (auto* b : sheet->findChildren<QAbstractButton*>())
                    if (b->property("reason").isValid() && b->isVisible()) reason = b;
                ASSERT_NE(reason, nullptr);
                reason->click();
            }
        }
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && sheet->isAncestorOf(QApplication::focusWidget()); }));
        bus.clear();
        keys.tap("Escape");
        keys.sync();
        EXPECT_TRUE(settle([&] { return !ui::SheetHost::over(dashboard.get()) && keyboardOn() == openerName; }))
            << "the keyboard is on " << keyboardOn().toStdString();
        spinFor(400ms);
        const QStringList elsewhere = bus.besides(openerName);
        EXPECT_TRUE(elsewhere.isEmpty()) << "told of: " << elsewhere.join(", ").toStdString();
    }
}

// History's "View All" pressed on Home by real keys, after a visit to Your Dictionary: the keyboard goes
// once to History's search field (a screen reader is told of nothing on the way), and what is typed next
// goes into it. Before, a later visit gave it to the search field of the last one, out of sight and then
// gone, and typing went nowhere.
TEST_F(DashboardFixture, ViewAllByKeyboardLeavesTheKeyboardWhereTypingGoes) {
    if (!inAccessibleChild()) return;
    ui::FocusVisible rule;
    UserKeyboard keys;
    ASSERT_TRUE(keys.isOpen());
    const LocalHistory history(*this);
    ASSERT_TRUE(history.store->save(storage::testsupport::makeRecord(ada.id, 1000, QStringLiteral("said once"))));
    peer.setWords({W("1", "Ada"), W("2", "Bea")});
    ASSERT_TRUE(openInFront());
    ASSERT_TRUE(settle([&] { return dashboard->dictionary().phase().isLoaded(); }));
    const QString search = QString(screens::HistoryToolbar::searchAccessibleName);
    FocusHeard bus;
    ASSERT_TRUE(bus.listening());
    ASSERT_TRUE(bus.heardOnceMoving(dashboard->homeScreen(), QStringLiteral("View All")));
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        QAbstractButton* dictionaryViewAll = nullptr;
        dashboard->setDestination(Destination::home);
        ASSERT_TRUE(settle([&] { return (dictionaryViewAll = control(dashboard->homeScreen(), "View All", "Opens Your Dictionary")) != nullptr; }));
        dictionaryViewAll->setFocus(Qt::TabFocusReason);
        keys.tap("space");
        keys.sync();
        ASSERT_TRUE(settle([&] { return dashboard->destination() == Destination::dictionary && keyboardOn() == "Search words"; }));
        dashboard->setDestination(Destination::home);
        QAbstractButton* viewAll = nullptr;
        ASSERT_TRUE(settle([&] { return (viewAll = control(dashboard->homeScreen(), "View All", "Opens History")) != nullptr; }));
        viewAll->setFocus(Qt::TabFocusReason);
        // What the bus tells of the moves so far is read first.
        waitUntil([&] { return !bus.listen().isEmpty() && bus.listen().last() == "View All"; }, 2s);
        spinFor(200ms);
        bus.clear();
        keys.tap("space");
        keys.sync();
        ASSERT_TRUE(settle([&] { return dashboard->destination() == Destination::history && keyboardOn() == search; }))
            << "the keyboard is on " << keyboardOn().toStdString();
        spinFor(300ms);
        // Moved once: a screen reader is told of nothing on the way (the sidebar's Home, say).
        EXPECT_TRUE(bus.besides(search).isEmpty()) << "told of: " << bus.listen().join(", ").toStdString();
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr) << "the keyboard is on " << keyboardOn().toStdString();
        keys.tap("a");
        keys.tap("b");
        keys.sync();
        EXPECT_TRUE(settle([&] { return field->text() == "ab"; })) << "typed into " << keyboardOn().toStdString();
        field->clear();
    }
}

#include "screens/HomeScreen.h"

#include "screens/ConnectorViews.h"
#include "screens/DashSidebar.h"
#include "ui/InfoHintLayer.h"
#include "ui/InfoMark.h"
#include "screens/testsupport/HomeScreenFixture.h"
#include "ui/Chip.h"
#include "ui/FocusVisible.h"
#include "ui/SheetHost.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Font.h"
#include "ui/Theme.h"
#include "ui/WrappingChips.h"
#include "ui/MotionSettings.h"
#include "input/testsupport/AccessibilityBus.h"
#include "input/testsupport/FocusHeard.h"
#include "input/testsupport/Person.h"
#include "input/testsupport/UserKeyboard.h"
#include "ui/DictionaryIcon.h"
#include "ui/FocusRing.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "ui/testsupport/Screens.h"
#include "ui/testsupport/TabWalk.h"
#include "updates/UpdateBar.h"
#include "core/UserDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::screens;
using namespace orvelle::screens;
using namespace orvelle::screens::testsupport;
using orvelle::testing::near;
using orvelle::testing::pixelAt;
using orvelle::testing::renderAndSave;

namespace {

class HomeView : public HomeScreenFixture {
protected:
    int viewedDictionary = 0, viewedHistory = 0, restarts = 0;
    std::unique_ptr<HomeScreen> screen;
    void build() {
        screen = std::make_unique<HomeScreen>(home, HomeScreen::Actions{
                                                        .onViewDictionary = [this] { ++viewedDictionary; },
                                                        .onViewHistory = [this] { ++viewedHistory; },
                                                        .onRestartForUpdate = [this] { ++restarts; },
                                                    });
        screen->resize(922, 676);
        ui::InfoHintLayer::install(screen.get());  // the screen is its own host here
    }
    void open() {
        build();
        screen->show();
        QApplication::processEvents();
    }
    QImage render(const QString& name) { return renderAndSave(*screen, name, QColor(239, 239, 239)); }
};

TEST_F(HomeView, LoadingFaces) {
    // Not shown yet, nothing asked: every card shows its placeholders.
    build();
    render("home-not-shown");
    EXPECT_EQ(home.recents(), nullptr);
    // Shown, and the service does not answer: the history is read, the rest still loads.
    service.f.server.setHandler([](const HttpRequest&) { return HttpReply::never(); });
    screen->show();
    QApplication::processEvents();
    EXPECT_NE(home.recents(), nullptr);
    render("home-loading");
    EXPECT_EQ(screen->connectorRows().size(), 0);
    screen->hide();
}

TEST_F(HomeView, FilledCardsWithLongRightToLeftCjkAndEmojiTexts) {
    service.connectors = R"({"connectors":[{"tool":"a","slug":"gmail"},{"tool":"b","slug":"google_calendar"},
                            {"tool":"c","slug":"google_drive"},{"tool":"d","slug":"slack"},{"tool":"e","slug":"notion_workspace_pages"}]})";
    service.connections = snapshot({connection("gmail", true, "synced"), connection("google_drive", true, "syncing"),
                                    connection("slack", true, "failed")});
    stats.setAccount("acct");
    history.add("Older one", 1);
    history.add("مرحبا بالعالم — 会議は明日の午後三時に始まります 🚀 and a long English tail that runs on well past two lines so the card has to cut it "
                "with an ellipsis at the end of its second line, whatever the width",
                2);
    dictionary.set(HomeDictionarySource::Phase::loaded,
                   {"Orvelle", "Kubernetes", "café au lait", "東京", "Zürich", "naïve → naive", "مرحبا", "🚀 launch", "PostgreSQL",
                    "Anthropomorphisation", "Quarterly OKRs", "Müller-Lüdenscheidt", "x", "y", "z", "w"});
    settings.load();
    open();
    // The rows come with the catalogue; their order waits for the connections too.
    ASSERT_TRUE(waitUntil([&] {
        return screen->connectorRows().size() == 4 && connections.loadState().kind == services::ConnectionsModel::LoadState::Kind::loaded &&
               stats.stats() && settings.tones().size() == 3 && settings.selectedTone();
    }));
    QApplication::processEvents();
    QStringList shown;
    for (auto* r : screen->connectorRows()) shown.append(r->connector().slug);
    EXPECT_EQ(shown, QStringList({"google_drive", "slack", "gmail", "google_calendar"}));
    // The syncing Drive row's control holds the breathing badge, read out as "Being read"; the others none.
    const auto beingRead = [](QWidget* control) {
        const auto* badge = control->findChild<ConnectorSyncBadge*>();
        if (!badge || badge->isHidden()) return false;
        QAccessibleInterface* readOut = QAccessible::queryAccessibleInterface(const_cast<ConnectorSyncBadge*>(badge));
        return readOut && readOut->role() == QAccessible::Graphic &&
               readOut->text(QAccessible::Name) == QStringLiteral("Being read");
    };
    EXPECT_TRUE(beingRead(screen->connectorRows()[0]->control()));
    EXPECT_FALSE(beingRead(screen->connectorRows()[1]->control()));
    EXPECT_FALSE(beingRead(screen->connectorRows()[2]->control()));

    // The dictionary chips end with "+N", the one chip that opens the dictionary.
    ASSERT_NE(screen->dictionaryChips(), nullptr);
    const QStringList terms = screen->dictionaryChips()->model()->terms();
    ASSERT_TRUE(terms.last().startsWith("+"));
    EXPECT_EQ(terms.size() - 1 + terms.last().mid(1).toInt(), 16);
    screen->dictionaryChips()->chip(terms.last())->click();
    screen->dictionaryChips()->chip(terms.first())->click();
    EXPECT_EQ(viewedDictionary, 1);
    // The cards' two "View All" buttons: a screen reader hears where each leads, and each leads there.
    for (const auto& [leadsTo, count] : {std::pair<QString, int*>{"Opens Your Dictionary", &viewedDictionary}, {"Opens History", &viewedHistory}}) {
        QList<QAbstractButton*> found;
        for (auto* b : screen->findChildren<QAbstractButton*>())
            if (b->accessibleName() == "View All" && b->accessibleDescription() == leadsTo) found << b;
        ASSERT_EQ(found.size(), 1) << leadsTo.toStdString();
        const int before = *count;
        found[0]->click();
        EXPECT_EQ(*count, before + 1) << leadsTo.toStdString();
    }
    EXPECT_EQ(screen->toneChips()->model()->selected(), "Formal");
    ASSERT_TRUE(waitUntil([&] { return screen->toneChips()->chip("Formal")->checkmarkProgress() == 1; }));
    QImage img = render("home-filled");
    // The statistics card's pale ground.
    EXPECT_TRUE(near(pixelAt(img, {30 + 540, 100}), QColor(249, 249, 249), 3));

    // Under the pointer, the synced Gmail row offers Disconnect; a syncing row does too (it can be revoked).
    auto* gmail = screen->connectorRows()[2];
    home.setHoveredConnector("gmail");
    EXPECT_TRUE(gmail->offersDisconnect());
    render("home-connector-hover");
    gmail->disconnectButton()->click();
    QApplication::processEvents();
    ASSERT_NE(screen->openDialog(), nullptr);
    renderAndSave(*screen->openDialog(), "home-disconnect-dialog");
    screen->openDialog()->closeButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(home.pendingDisconnect());

    // The update bar of the notices the program builds: Profile's bar, inset 24 below the scroll area.
    InMemoryUserDefaults defaults;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    const updates::UpdateOffer offer{"2.5", 900, ""};
    const auto notice = [&](const updates::UpdateStage& stage) {
        return updates::UpdateNotice::make(stage, updates::UpdateDecision::available(offer), now, defaults);
    };
    struct Bar {
        updates::UpdateStage stage;
        const char* picture;
        QString label;
    };
    const Bar bars[] = {
        {updates::UpdateStage::readyToRelaunch(offer, false), "home-update-bar",
         "A new version is ready. Restarting is all it takes. Restart."},
        {updates::UpdateStage::failed("lost", offer, false), "home-update-bar-failed",
         "The update did not finish downloading. Retry."},
    };
    for (const Bar& b : bars) {
        SCOPED_TRACE(b.picture);
        screen->setUpdateNotice(notice(b.stage));
        ASSERT_NE(screen->updateBar(), nullptr);
        auto* bar = screen->updateBar()->findChild<updates::UpdateBar*>();
        ASSERT_NE(bar, nullptr);
        QApplication::processEvents();
        const QRect placed(bar->mapTo(screen.get(), QPoint(0, 0)), bar->size());
        EXPECT_EQ(placed.left(), 24);
        EXPECT_EQ(placed.right(), screen->width() - 1 - 24);
        EXPECT_EQ(placed.bottom(), screen->height() - 1 - 24);
        EXPECT_EQ(bar->accessibleName(), b.label);
        img = render(b.picture);
        // The bar's pale ground, and its button in the accent colour at the right end.
        EXPECT_TRUE(near(pixelAt(img, {placed.left() + 6.0, placed.center().y() + 0.5}), updates::UpdateBarLook::ground));
        EXPECT_TRUE(near(pixelAt(img, {placed.right() - 20 - 4.0, placed.center().y() + 0.5}), updates::UpdateBarLook::accent));
        bar->button()->click();
    }
    EXPECT_EQ(restarts, 2);
    // A notice without a button ("Downloading update"), and none: no bar.
    screen->setUpdateNotice(notice(updates::UpdateStage::downloading(1, 2)));
    EXPECT_EQ(screen->updateBar(), nullptr);
    screen->setUpdateNotice(notice(updates::UpdateStage::readyToRelaunch(offer, false)));
    screen->setUpdateNotice(std::nullopt);
    EXPECT_EQ(screen->updateBar(), nullptr);

    // An info mark's hint, drawn by the screen's layer below the mark.
    auto* mark = screen->infoMarks().last();
    mark->setHovering(true);
    auto* layer = ui::InfoHintLayer::find(mark);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->hint());
    EXPECT_LE(layer->bubbleRect().right(), screen->width() - 8 + 0.5);
    ASSERT_TRUE(waitUntil([&] { return layer->bubbleOpacity() == 1; }));  // faded in
    render("home-info-hint");
    mark->setHovering(false);
    EXPECT_FALSE(layer->hint());
    ASSERT_TRUE(waitUntil([&] { return layer->bubbleOpacity() == 0; }));  // and out
    screen->hide();
}

TEST_F(HomeView, EmptyAndFailedFaces) {
    dictionary.set(HomeDictionarySource::Phase::failed, {}, "Couldn’t load your dictionary. Check your connection.");
    signedIn.reset();
    stats.setAccount("acct");
    service.set(&HomeService::stats, "{}");
    open();
    ASSERT_TRUE(waitUntil([&] { return home.recents() && !HomeCardRules::recentsLoading(home.recents()); }));
    ASSERT_TRUE(waitUntil([&] { return stats.stats().has_value(); }));
    QApplication::processEvents();
    render("home-empty");
    EXPECT_EQ(home.statsFigure(), "—");
    dictionary.set(HomeDictionarySource::Phase::loaded, {"a"});
    dictionary.home = QStringList();
    emit dictionary.changed();
    EXPECT_EQ(screen->dictionaryChips(), nullptr);
    screen->hide();
}

TEST_F(HomeView, ConnectorsSheetConnectsAndAsksBeforeDisconnecting) {
    service.connections = snapshot({connection("gmail", true, "synced"), connection("slack", true, "pending")});
    showAndSettle();
    int closed = 0;
    ConnectorsSheet sheet(home, [&] { ++closed; });
    sheet.show();
    QApplication::processEvents();
    ASSERT_EQ(sheet.rows().size(), 2);
    renderAndSave(sheet, "connectors-sheet");
    auto* gmail = sheet.rows()[0];
    auto* slack = sheet.rows()[1];
    EXPECT_TRUE(gmail->offersDisconnect());
    EXPECT_TRUE(slack->offersDisconnect());  // connected and pending: can be revoked, beside its status
    gmail->disconnectButton()->click();
    QApplication::processEvents();
    ASSERT_NE(sheet.openDialog(), nullptr);
    EXPECT_EQ(DisconnectDialog::title(gmail->connector()), "Disconnect Gmail?");
    service.set(&HomeService::connections, snapshot({connection("slack", true, "pending")}));
    sheet.openDialog()->disconnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Gmail disconnected"; }));
    sheet.findChild<ui::SymbolButton*>()->click();
    EXPECT_EQ(closed, 1);
}

// On the card Disconnect shows under the pointer in place of the status; a keyboard user reaches it by
// Tab on every connected row, it shows while it holds the keyboard (the status gives way), and Space
// asks before disconnecting.
TEST_F(HomeView, TheCardsDisconnectIsReachedByTabAndShowsWhileItHasTheKeyboard) {
    service.connections = snapshot({connection("gmail", true, "synced")});
    open();
    showAndSettle();
    screen->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return screen->isActiveWindow(); }));
    ASSERT_FALSE(screen->connectorRows().isEmpty());
    ConnectorRowView* gmail = screen->connectorRows()[0];
    ASSERT_EQ(gmail->connector().slug, "gmail");
    ui::TextButton* disconnect = gmail->disconnectButton();
    EXPECT_FALSE(gmail->offersDisconnect());
    EXPECT_FALSE(disconnect->isPainted());
    EXPECT_TRUE(gmail->statusButton()->isVisible());
    EXPECT_TRUE(disconnect->isVisibleTo(screen.get()) && (disconnect->focusPolicy() & Qt::TabFocus)) << "out of the Tab order";

    // Put there by the program while the window does not show the keyboard (a mouse user's): still undrawn.
    disconnect->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(disconnect->isPainted()) << "Disconnect drawn for a mouse user";
    EXPECT_TRUE(gmail->statusButton()->isVisible());
    // The window shows the keyboard, as after Tab: Disconnect shows at once.
    ui::FocusVisible::set(screen.get(), true);
    ASSERT_TRUE(disconnect->hasFocus());
    EXPECT_TRUE(gmail->offersDisconnect());
    EXPECT_TRUE(disconnect->isPainted());
    EXPECT_FALSE(gmail->statusButton()->isVisible()) << "the status stays under Disconnect";
    renderAndSave(*gmail, "home-connector-disconnect-focused");
    QTest::keyClick(disconnect, Qt::Key_Space);
    ASSERT_TRUE(home.pendingDisconnect().has_value());
    EXPECT_EQ(home.pendingDisconnect()->slug, "gmail");
    // It asks in a sheet over the page, as the other sheets do, not in a window of its own.
    ASSERT_TRUE(waitUntil([&] { return screen->openDialog() != nullptr; }));
    EXPECT_FALSE(screen->openDialog()->isWindow());
    ASSERT_NE(ui::SheetHost::over(screen.get()), nullptr);
    EXPECT_EQ(ui::SheetHost::over(screen.get())->sheet(), screen->openDialog());
    // The sheet opens with the keyboard on Disconnect; Tab to Cancel and Return cancels (keys go where a
    // person's do: to the widget holding the keyboard).
    EXPECT_EQ(QApplication::focusWidget(), screen->openDialog()->disconnectButton());
    for (int tabs = 0; QApplication::focusWidget() != screen->openDialog()->cancelButton(); ++tabs) {
        ASSERT_LT(tabs, 3) << "Tab never reached Cancel";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return ui::SheetHost::over(screen.get()) == nullptr && !screen->openDialog(); }));
    EXPECT_FALSE(home.pendingDisconnect().has_value());

    // Asked again, Escape cancels too, and the keyboard is back on Disconnect.
    EXPECT_EQ(QApplication::focusWidget(), disconnect);
    QTest::keyClick(disconnect, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return screen->openDialog() != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return ui::SheetHost::over(screen.get()) == nullptr && !screen->openDialog(); }));
    EXPECT_FALSE(home.pendingDisconnect().has_value());
    EXPECT_EQ(QApplication::focusWidget(), disconnect);

    disconnect->clearFocus();
    EXPECT_FALSE(disconnect->isPainted());
    EXPECT_TRUE(gmail->statusButton()->isVisible());

    // Asked again, Return disconnects at once.
    disconnect->setFocus(Qt::TabFocusReason);
    QTest::keyClick(disconnect, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return screen->openDialog() != nullptr; }));
    ASSERT_EQ(QApplication::focusWidget(), screen->openDialog()->disconnectButton());
    service.set(&HomeService::connections, snapshot({}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return toastText() == "Gmail disconnected"; }));
}

// The card's Disconnect used with the real pointer on a real window, as a person uses it: the pointer
// rests on the row (which shows Disconnect), one click opens one confirmation, and one click on Cancel,
// on × or on the confirmation's Disconnect closes it; confirming sends one request.
TEST_F(HomeView, OneClickOnTheCardsDisconnectAsksOnceAndOneClickAnswers) {
    if (!orvelle::testing::inAccessibleChild()) return;
    orvelle::testing::Person person;
    ASSERT_TRUE(person.hands.isOpen());
    service.connections = snapshot({connection("gmail", true, "synced")});
    build();
    screen->show();
    screen->raise();
    screen->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return screen->isActiveWindow(); }));
    showAndSettle();
    ConnectorRowView* gmail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = screen->connectorRows();
        gmail = rows.isEmpty() ? nullptr : rows[0];
        return gmail && gmail->connector().slug == "gmail" && gmail->isVisible();
    }));
    const auto dialogs = [&] {
        qsizetype shown = 0;
        for (auto* d : screen->findChildren<DisconnectDialog*>()) shown += d->isVisible();
        return shown;
    };
    const auto sheets = [&] {
        qsizetype shown = 0;
        for (auto* h : screen->findChildren<ui::SheetHost*>()) shown += h->isVisible();
        return shown;
    };
    const auto deletes = [&] {
        qsizetype n = 0;
        for (const auto& r : service.f.server.requests()) n += r.method == "DELETE";
        return n;
    };
    // A click on Disconnect, with the pointer resting on the row first; the confirmation it opens.
    const auto ask = [&]() -> DisconnectDialog* {
        person.moveTo(gmail, gmail->rect().center());
        if (!waitUntil([&] { return gmail->offersDisconnect(); })) return nullptr;
        ui::TextButton* disconnect = gmail->disconnectButton();
        if (!person.click(disconnect) || !waitUntil([&] { return dialogs() > 0; })) return nullptr;
        orvelle::testing::spinFor(300ms);  // room for a second one to come
        EXPECT_EQ(dialogs(), 1) << "one click opened more than one confirmation";
        EXPECT_EQ(sheets(), 1);
        return screen->openDialog();
    };
    const auto closedByOneClick = [&](QWidget* button, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(person.click(button)) << "the click never arrived";
        EXPECT_TRUE(waitUntil([&] { return dialogs() == 0 && sheets() == 0; })) << dialogs() << " confirmation(s) still up";
        EXPECT_FALSE(home.pendingDisconnect().has_value());
    };
    DisconnectDialog* dialog = ask();
    ASSERT_NE(dialog, nullptr);
    closedByOneClick(dialog->cancelButton(), "Cancel");
    dialog = ask();
    ASSERT_NE(dialog, nullptr);
    closedByOneClick(dialog->closeButton(), "the close button");
    EXPECT_EQ(deletes(), 0);
    dialog = ask();
    ASSERT_NE(dialog, nullptr);
    service.set(&HomeService::connections, snapshot({}));
    closedByOneClick(dialog->disconnectButton(), "Disconnect");
    EXPECT_TRUE(waitUntil([&] { return toastText() == "Gmail disconnected"; }));
    orvelle::testing::spinFor(200ms);
    EXPECT_EQ(deletes(), 1);
}

// Disconnect confirmed by keyboard alone (real keys): the keyboard goes on to the card's next control (the
// next row's Disconnect), and a screen reader is told of no control outside the card on the way, such as
// the "Home" that comes first in the window's Tab chain.
TEST_F(HomeView, ADisconnectConfirmedByKeyboardLeavesTheKeyboardOnTheCardsNextControl) {
    if (!orvelle::testing::inAccessibleChild()) return;
    ui::FocusVisible rule;
    orvelle::testing::UserKeyboard keys;
    ASSERT_TRUE(keys.isOpen());
    service.connections = snapshot({connection("gmail", true, "synced"), connection("slack", true, "synced")});
    // The window's first control stands before the page, as the sidebar's rows do.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* sidebarHome = new QPushButton(QStringLiteral("Home"), &window);
    row->addWidget(sidebarHome);
    build();
    row->addWidget(screen.get());
    const auto ownScreen = qScopeGuard([&] { screen->setParent(nullptr); });  // the fixture deletes it
    window.resize(1100, 700);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    showAndSettle();
    const auto disconnectOf = [&](const char* slug) -> QWidget* {
        for (auto* r : screen->connectorRows())
            if (r->connector().slug == slug && r->disconnectButton()->isVisible()) return r->disconnectButton();
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return disconnectOf("gmail") && disconnectOf("slack"); }));
    orvelle::testing::FocusHeard bus;
    ASSERT_TRUE(bus.listening());
    ASSERT_TRUE(bus.heardOnceMoving(screen.get(), QStringLiteral("Disconnect Gmail"))) << "the bus never told of the focus";
    disconnectOf("gmail")->setFocus(Qt::TabFocusReason);
    ui::FocusVisible::set(&window, true);
    keys.tap("space");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return screen->openDialog() && QApplication::focusWidget() == screen->openDialog()->disconnectButton(); }));
    service.set(&HomeService::connections, snapshot({connection("slack", true, "synced")}));
    bus.clear();
    keys.tap("Return");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Gmail disconnected"; }));
    EXPECT_TRUE(waitUntil([&] {
        bus.listen();
        QWidget* focus = QApplication::focusWidget();
        return focus && focus == disconnectOf("slack");
    })) << "the keyboard is on " << (QApplication::focusWidget() ? spokenName(QApplication::focusWidget()).toStdString() : "nothing");
    orvelle::testing::spinFor(300ms);
    // Only the control it ends on (made anew as the card's rows are; the old one is gone by when it is read).
    const QStringList heard = bus.listen();
    EXPECT_TRUE(bus.besides(QStringLiteral("Disconnect Slack")).isEmpty()) << "told of: " << heard.join(", ").toStdString();
    EXPECT_FALSE(heard.isEmpty() || heard.last() != "Disconnect Slack") << "told of: " << heard.join(", ").toStdString();
}

// Each row of the sheet says how its connection is read: the breathing badge on a disabled button while
// it waits or is read, the red exclamation mark when it could not be, each with its second line. A
// connection in any of those states can still be removed, through "Disconnect" beside the status; a
// settled one shows "Disconnect" alone, one not connected the enabled connect button alone.
TEST_F(HomeView, ConnectorsSheetShowsHowEachConnectionIsRead) {
    service.connectors = R"({"connectors":[{"tool":"a","slug":"gmail"},{"tool":"b","slug":"slack"},{"tool":"c","slug":"google_drive"},
                            {"tool":"d","slug":"google_calendar"},{"tool":"e","slug":"notion"},{"tool":"f","slug":"acme"}]})";
    service.connections = snapshot({connection("gmail", true, "synced"), connection("slack", true, "pending"),
                                    connection("google_drive", true, "syncing"), connection("google_calendar", true, "failed"),
                                    connection("notion", false, "failed")});
    showAndSettle();
    ConnectorsSheet sheet(home, [] {});
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.rows().size() == 6; }));
    QApplication::processEvents();
    renderAndSave(sheet, "connectors-sheet-statuses");
    auto* scroll = sheet.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    enum class Mark { none, badge, red, other };
    struct Case {
        const char* slug;
        QString line;
        Mark mark;
        bool statusEnabled, disconnect;
    };
    const Case cases[] = {
        {"gmail", "Emails", Mark::none, false, true},
        {"slack", "Waiting to be read", Mark::badge, false, true},
        {"google_drive", "Fetching context…", Mark::badge, false, true},
        {"google_calendar", "Could not be read", Mark::red, false, true},
        {"notion", "Could not be read", Mark::red, true, false},  // not connected: a click connects it again
        {"acme", "Context", Mark::other, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slug);
        ConnectorRowView* row = nullptr;
        for (auto* r : sheet.rows())
            if (r->connector().slug == c.slug) row = r;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->statusLine(), c.line);
        QWidget* status = row->statusButton();
        EXPECT_EQ(status->isVisible(), c.mark != Mark::none);
        EXPECT_EQ(row->disconnectButton()->isVisible(), c.disconnect);
        if (c.mark == Mark::none) continue;
        EXPECT_EQ(status->isEnabled(), c.statusEnabled);
        EXPECT_EQ(status->accessibleDescription(), c.line);
        const auto* badge = status->findChild<ConnectorSyncBadge*>();
        EXPECT_EQ(badge && badge->isVisible(), c.mark == Mark::badge);
        // The sheet shows some rows only once it is scrolled to them.
        scroll->ensureWidgetVisible(row, 0, 0);
        const QImage image = orvelle::testing::renderWidget(sheet);
        const QPointF centre = QRectF(status->geometry()).translated(row->mapTo(&sheet, QPoint())).center();
        ASSERT_TRUE(QRectF(sheet.rect()).contains(centre));
        // The red disc around its white mark; the green dot in the middle of its halo.
        EXPECT_EQ(near(pixelAt(image, centre - QPointF(7, 0)), ui::Theme::dangerFill, 12), c.mark == Mark::red);
        EXPECT_EQ(near(pixelAt(image, centre), ui::Theme::connected, 12), c.mark == Mark::badge);
        if (c.disconnect) {
            // Beside the status icon, never over it, and leaving the second line its whole text.
            const QRect disconnect = row->disconnectButton()->geometry();
            EXPECT_LT(disconnect.right(), status->geometry().left());
            EXPECT_GE(disconnect.left() - 8 - (12 + 20 + 12), QFontMetricsF(ui::Font::system(12)).horizontalAdvance(c.line));
            // Its whole face takes its clicks.
            EXPECT_EQ(row->childAt(disconnect.right() - 1, disconnect.center().y()), row->disconnectButton());
        }
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&sheet)->text(QAccessible::Name), "Connectors");

    // A disconnect asked for beside a failing status opens the same confirmation, named by its title.
    for (auto* r : sheet.rows())
        if (r->connector().slug == "google_calendar") r->disconnectButton()->click();
    QApplication::processEvents();
    ASSERT_NE(sheet.openDialog(), nullptr);
    EXPECT_EQ(home.pendingDisconnect()->slug, "google_calendar");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.openDialog())->text(QAccessible::Name), "Disconnect Calendar?");
    sheet.openDialog()->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(home.pendingDisconnect());
}

// Ten connectors do not fit in the sheet's 520 points: the rows keep their height, apart and in order, the
// header stays in place, and the list scrolls down to the last row.
TEST_F(HomeView, ConnectorsSheetScrollsWhatDoesNotFit) {
    QByteArray listed = R"({"connectors":[)";
    for (int i = 0; i < 10; ++i) listed += QByteArray(i ? "," : "") + R"({"tool":"Tool )" + QByteArray::number(i) + R"(","slug":"tool_)" + QByteArray::number(i) + R"("})";
    service.connectors = listed + "]}";
    showAndSettle();
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto* sheet = new ConnectorsSheet(home, [] {});
    ui::SheetHost::present(&window, sheet, ConnectorsSheet::title());
    ASSERT_TRUE(waitUntil([&] { return sheet->rows().size() == 10 && sheet->isVisible(); }));
    QApplication::processEvents();
    renderAndSave(window, "connectors-sheet-ten");
    EXPECT_EQ(sheet->height(), 520);
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const QList<ConnectorRowView*> rows = sheet->rows();
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->height(), rows[i]->sizeHint().height());
        EXPECT_EQ(rows[i]->connector().slug, QStringLiteral("tool_%1").arg(i));
        if (i > 0) {
            EXPECT_GE(rows[i]->y(), rows[i - 1]->geometry().bottom() + 1 + 16);
        }
    }
    // The header above the list, whole.
    ui::TextLabel* heading = nullptr;
    for (auto* label : sheet->findChildren<ui::TextLabel*>())
        if (label->block().text() == ConnectorsSheet::title()) heading = label;
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->isVisible());
    EXPECT_GE(heading->y(), 0);
    EXPECT_LE(heading->geometry().bottom(), scroll->y());
    // The list scrolls, and at its end the last row is whole in view.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    QString why;
    EXPECT_TRUE(orvelle::testing::wholeInViewAtTheEnd(*scroll, *rows.last(), &why)) << why.toStdString();
    renderAndSave(window, "connectors-sheet-ten-scrolled");
}

// Over the main window, the sheet is a dialog a screen reader names by its title. Read from the test
// session's accessibility bus, in a child on the xcb platform.
TEST_F(HomeView, ConnectorsSheetIsADialogNamedOnTheAccessibilityBus) {
    if (!orvelle::testing::isChildTest()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
        const auto child = orvelle::testing::runTestInChild(
            "HomeView.ConnectorsSheetIsADialogNamedOnTheAccessibilityBus",
            {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}, {"QT_NO_GLIB", "1"}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    QWidget window;
    window.resize(900, 700);
    window.show();
    ui::SheetHost::present(&window, new ConnectorsSheet(home, [] {}), ConnectorsSheet::title());
    const qint64 pid = QCoreApplication::applicationPid();
    std::vector<orvelle::testing::AccessibleElement> elements;
    const auto named = [&] {
        return std::any_of(elements.begin(), elements.end(), [](const auto& e) { return e.role == "dialog" && e.name == "Connectors"; });
    };
    waitUntil([&] {
        auto pending = std::async(std::launch::async, [pid] { return orvelle::testing::showingElements(pid); });
        waitUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(20));
        elements = pending.get();
        return named();
    }, std::chrono::seconds(20));
    QStringList dialogs;
    for (const auto& e : elements)
        if (e.role == "dialog") dialogs << "\"" + e.name + "\"";
    EXPECT_TRUE(named()) << "dialogs on the bus: " << dialogs.join(", ").toStdString();
}

// The card's keycaps are read at real size: their names stay at least eight pixels tall, whether the
// shortcut is one key or a chord that needs the smaller caps.
TEST(DashSidebar, KeycapNamesStayReadable) {
    for (const QStringList& keys : {QStringList{"Ctrl", "Alt", "Super"}, QStringList{"Right Ctrl", "Ctrl", "Alt", "Super"}}) {
        SCOPED_TRACE(keys.join('+').toStdString());
        DashSidebar sidebar(DashSidebar::Destination::home, DashShortcut{keys});
        sidebar.resize(206, 700);
        const QImage image = orvelle::testing::renderWidget(sidebar, QColor(239, 239, 239), 1);
        const QRectF card = sidebar.cardRect();
        const QRect caps(int(card.left() + 12), int(card.top() + 10), int(card.width() - 24), 24);
        EXPECT_GE(orvelle::testing::darkRows(image, caps), 8);
        if (keys.size() == 3) orvelle::testing::saveScreen(image.copy(card.toAlignedRect()).scaled(card.size().toSize() * 3), "sidebar-keycaps");
    }
}

TEST(DashSidebar, RowsHoverSelectionAndCard) {
    DashSidebar sidebar(DashSidebar::Destination::history, DashShortcut::of(input::DictationShortcut::fnOption));
    sidebar.resize(206, 700);
    EXPECT_EQ(sidebar.cardElement()->accessibleName(), "Hold Right Ctrl and Alt to speak, in any app");
    EXPECT_EQ(DashSidebar::cardAccessibility(DashShortcut::of(input::DictationShortcut::controlOptionCommand)),
              "Hold Ctrl and Alt and Super to speak, in any app");
    EXPECT_EQ(DashShortcut{}, DashShortcut::of(input::DictationShortcut::fn));
    EXPECT_EQ(DashSidebar::destinationFromString("Profile"), DashSidebar::Destination::you);
    EXPECT_EQ(DashSidebar::destinationFromString("profile"), std::nullopt);
    QStringList titles;
    for (auto d : DashSidebar::allDestinations()) titles.append(DashSidebar::title(d));
    EXPECT_EQ(titles, QStringList({"Home", "Your Dictionary", "History", "Profile"}));
    EXPECT_EQ(DashSidebar::keycapHeight(100, [](qreal h) { return h * 6; }), 14);
    EXPECT_EQ(DashSidebar::keycapHeight(100, [](qreal h) { return h * 5.5; }), 17);
    EXPECT_EQ(DashSidebar::keycapHeight(50, [](qreal h) { return h * 6; }), 14);

    sidebar.show();
    ui::MotionSettings motion;
    motion.attach(sidebar);
    motion.setReduceMotion(true);  // the hover ground comes at once
    QTest::mouseMove(&sidebar, sidebar.rowRect(0).center().toPoint());
    motion.setReduceMotion(false);
    EXPECT_EQ(sidebar.hoveredRow(), DashSidebar::Destination::home);
    const QImage img = renderAndSave(sidebar, "sidebar", QColor(239, 239, 239));
    // Selected row opaque white, hovered row half white over the grey.
    EXPECT_TRUE(near(pixelAt(img, sidebar.rowRect(2).topLeft() + QPointF(150, 5)), Qt::white, 2));
    EXPECT_TRUE(near(pixelAt(img, sidebar.rowRect(0).topLeft() + QPointF(150, 5)), QColor(247, 247, 247), 2));
    QList<DashSidebar::Destination> chosen;
    QObject::connect(&sidebar, &DashSidebar::destinationChanged, [&](auto d) { chosen.append(d); });
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, sidebar.rowRect(2).center().toPoint());
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, sidebar.rowRect(3).center().toPoint());
    EXPECT_EQ(chosen, QList<DashSidebar::Destination>({DashSidebar::Destination::you}));

    DashSidebar wide(DashSidebar::Destination::home, DashShortcut::of(input::DictationShortcut::fnOptionCommand));
    wide.resize(206, 700);
    renderAndSave(wide, "sidebar-long-shortcut", QColor(239, 239, 239));
}

// A screen reader finds the four rows as buttons it can press, and the card as one element read by its
// label. Read from the test session's accessibility bus, in a child on the xcb platform; the bus is read
// from a thread of its own, since this process must answer it meanwhile.
TEST(DashSidebar, RowsAreButtonsAndTheCardOneElementOnTheAccessibilityBus) {
    if (!orvelle::testing::isChildTest()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
        const auto child = orvelle::testing::runTestInChild(
            "DashSidebar.RowsAreButtonsAndTheCardOneElementOnTheAccessibilityBus",
            {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}, {"QT_NO_GLIB", "1"}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    using orvelle::testing::waitUntil;
    const QString card = "Hold Right Ctrl to speak, in any app";
    DashSidebar sidebar(DashSidebar::Destination::home, DashShortcut{});
    sidebar.resize(206, 700);
    sidebar.show();
    const qint64 pid = QCoreApplication::applicationPid();
    const auto onTheBus = [&](auto read) {
        auto pending = std::async(std::launch::async, read);
        waitUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                  std::chrono::seconds(20));
        return pending.get();
    };
    std::vector<orvelle::testing::AccessibleElement> elements;
    ASSERT_TRUE(waitUntil([&] {
        elements = onTheBus([pid] { return orvelle::testing::showingElements(pid); });
        return std::any_of(elements.begin(), elements.end(), [&](const auto& e) { return e.name == card; });
    }, std::chrono::seconds(20))) << "the sidebar never showed on the bus";
    QStringList buttons;
    for (const auto& e : elements) {
        if (e.role == "push button") buttons << e.name;
        if (e.name == card) {
            EXPECT_EQ(e.role, "label");
            EXPECT_EQ(e.children, 0);
        }
    }
    EXPECT_EQ(buttons, QStringList({"Home", "Your Dictionary", "History", "Profile"}));

    QList<DashSidebar::Destination> chosen;
    QObject::connect(&sidebar, &DashSidebar::destinationChanged, [&](auto d) { chosen.append(d); });
    EXPECT_TRUE(onTheBus([pid] { return orvelle::testing::pressAccessibleButton(pid, "History"); }));
    EXPECT_TRUE(waitUntil([&] { return !chosen.isEmpty(); }));
    EXPECT_EQ(chosen, QList<DashSidebar::Destination>({DashSidebar::Destination::history}));
    EXPECT_EQ(sidebar.destination(), DashSidebar::Destination::history);
}

TEST(InfoBubble, PlacementAndWidth) {
    EXPECT_EQ(ui::InfoBubble::preferredWidth(100.2), 125);
    EXPECT_EQ(ui::InfoBubble::preferredWidth(500), 260);
    // Near the right edge the bubble's right edge stays 8 inside; a narrow host keeps 8 on the left.
    EXPECT_EQ(ui::InfoBubble::origin(QRectF(580, 10, 12, 12), 600, 260), QPointF(332, 28));
    EXPECT_EQ(ui::InfoBubble::origin(QRectF(40, 10, 12, 12), 600, 260), QPointF(40, 28));
    EXPECT_EQ(ui::InfoBubble::origin(QRectF(40, 10, 12, 12), 200, 260), QPointF(8, 28));
}

}  // namespace

// The dictionary row shows the dictionary's own glyph, the one the add-word dialog shows: drawn at the
// row's icon frame, in the row's colour.
TEST(DashSidebar, TheDictionaryRowDrawsTheDictionaryIcon) {
    DashSidebar sidebar(DashSidebar::Destination::dictionary, DashShortcut{});
    sidebar.resize(206, 700);
    const QImage drawn = orvelle::testing::renderWidget(sidebar, QColor(239, 239, 239));
    const QRectF row = sidebar.rowRect(1);
    const QRectF frame(row.left() + 12, row.top() + 10, 17, 17);
    QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(drawn.devicePixelRatio());
    expected.fill(Qt::white);  // the selected row's ground
    {
        QPainter p(&expected);
        ui::DictionaryIcon::paint(p, frame.topLeft(), 17, DashSidebar::selectedInk);
    }
    const qreal scale = drawn.devicePixelRatio();
    const QRect pixels(QPointF(frame.topLeft() * scale).toPoint(), QSizeF(frame.size() * scale).toSize());
    int differing = 0, inked = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor want = expected.pixelColor(x, y);
            if (qGray(want.rgb()) < 160) ++inked;
            if (!near(drawn.pixelColor(x, y), want, 24)) ++differing;
        }
    }
    ASSERT_GT(inked, 40) << "the icon drew nothing to compare";
    EXPECT_LT(differing, pixels.width() * pixels.height() / 50) << "not the dictionary's icon";
    orvelle::testing::saveScreen(drawn.copy(pixels.adjusted(-8, -8, 8, 8)).scaled(pixels.size() * 4), "sidebar-dictionary-icon");
}

// With the keyboard alone (real keys, through the test session's X server) Tab reaches each row in turn,
// which wears the focus ring and reads as focused on the accessibility bus; Space or Return chooses it.
TEST(DashSidebar, TabReachesEachRowThatSpaceOrReturnChoosesOnTheAccessibilityBus) {
    if (!orvelle::testing::inAccessibleChild()) return;
    using orvelle::testing::waitUntil;
    orvelle::testing::UserKeyboard keys;
    ASSERT_TRUE(keys.isOpen());
    QWidget window;
    auto* start = new QLineEdit(&window);  // where the keyboard starts
    auto* sidebar = new DashSidebar(DashSidebar::Destination::home, DashShortcut{}, &window);
    start->setGeometry(0, 0, 100, 20);
    sidebar->setGeometry(0, 20, 206, 700);
    window.resize(206, 720);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    start->setFocus();
    QList<DashSidebar::Destination> chosen;
    QObject::connect(sidebar, &DashSidebar::destinationChanged, [&](auto d) { chosen.append(d); });
    const qint64 pid = QCoreApplication::applicationPid();
    const auto focusedOnTheBus = [&](const QString& name) {
        auto pending = std::async(std::launch::async, [&] { return orvelle::testing::accessibleFocused(pid, name); });
        waitUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(20));
        return pending.get();
    };
    const auto tab = [&] {
        QWidget* before = QApplication::focusWidget();
        keys.tap("Tab");
        keys.sync();
        return waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != before; });
    };

    const QStringList titles{"Home", "Your Dictionary", "History", "Profile"};
    for (int i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        ASSERT_TRUE(tab());
        EXPECT_EQ(QApplication::focusWidget(), sidebar->rowElement(i));
        EXPECT_TRUE(waitUntil([&] { return focusedOnTheBus(titles[i]); }, std::chrono::seconds(20)));
        if (i == 1) {
            const QRectF row = sidebar->rowRect(1);
            QImage shot;
            EXPECT_TRUE(waitUntil([&] {
                shot = window.screen()->grabWindow(window.winId()).toImage();
                const QPointF edge = sidebar->mapTo(&window, QPointF(row.left() + 1, row.center().y()));
                return near(shot.pixelColor(edge.toPoint()), ui::FocusRing::color, 30);
            })) << "no focus ring on the row";
            orvelle::testing::saveScreen(shot, "sidebar-row-focused");
            keys.tap("space");
            keys.sync();
            EXPECT_TRUE(waitUntil([&] { return chosen == QList{DashSidebar::Destination::dictionary}; }));
        }
    }
    {
        QStringList chain;
        for (QWidget* w : ui::tabStops(&window)) chain << spokenName(w);
        qWarning() << "chain before" << chain;
    }
    keys.tap("Return");
    keys.sync();
    EXPECT_TRUE(waitUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen, (QList{DashSidebar::Destination::dictionary, DashSidebar::Destination::you}));
    // The page on screen is the checked row, also after its own row is pressed again.
    {
        QStringList chain;
        for (QWidget* w : ui::tabStops(&window)) chain << spokenName(w);
        qWarning() << "chain before" << chain;
    }
    keys.tap("Return");
    keys.sync();
    QCoreApplication::processEvents();
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(sidebar->rowElement(i))->state().checked, i == 3) << titles[i].toStdString();
}

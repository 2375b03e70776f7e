/*
 * Drives the connect-tools step end to end: a real connections model talks to a fake control plane
 * over loopback, and the step is checked through its accessors and rendered pixels. Service
 * supplies the replies, HeldRedirect stops the browser flow until a promise is resolved, and
 * HeldPictures withholds logos until a test gives them. Replies are set before the action that
 * requests them, then the test waits for the model or screen to reach the expected state. Because
 * the page is made anew on changes, widgets are looked up again by slug after each change instead
 * of being kept.
 */
#include "onboarding/GiveContextScreen.h"

#include "onboarding/SetupPage.h"
#include "services/ConnectionsModel.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "testing/EventLoop.h"
#include "ui/TabStops.h"
#include "ui/TextButton.h"
#include "ui/testsupport/HeldPictures.h"
#include "ui/testsupport/Screens.h"
#include "ui/testsupport/TabWalk.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <mutex>

using namespace orvelle;
using namespace orvelle::onboarding;
using namespace orvelle::testing;
using Content = GiveContextScreen::ListContent;

namespace {

// The browser flow, held until the test lets it return.
struct HeldRedirect final : services::ConnectRedirecting {
    // One promise per open call, oldest first, so a test can wait for the list to fill and then
    // decide when the flow ends.
    QList<Async<services::ConnectRedirectResult>::Promise> held;
    Async<services::ConnectRedirectResult> open(const QUrl&, const QString&) override {
        Async<services::ConnectRedirectResult>::Promise p;
        // The stored copy and the future returned below belong to the same operation: resolving
        // the copy from the list is what completes the caller's wait.
        held.append(p);
        return p.future();
    }
};

// The control plane on loopback: the listing, the connections, the connect start and the extraction.
struct Service {
    ControlPlaneFixture f;
    // Guards the replies and the extraction count, which the handler uses while a test may be
    // changing or reading them. Tests take it for direct access, as set() does for itself.
    std::mutex mutex;
    int listingStatus = 200;
    QByteArray connectors =
        R"({"connectors":[{"tool":"Mail","slug":"gmail","buys":"Names from your emails"},{"tool":"Chat","slug":"slack","buys":"Your team's words"},{"tool":"Odd","slug":"acme_notes","buys":"Notes"}]})";
    QByteArray connections = connectionsSnapshotJson({});
    int extractions = 0;
    Service() {
        // The handler captures this, so the Service has to stay at one address and outlive the
        // models that send requests to it.
        f.server.setHandler([this](const HttpRequest& r) {
            std::lock_guard lock(mutex);
            if (r.path == "/api/v1/connections/connectors")
                return listingStatus == 200 ? HttpReply::json(200, connectors) : HttpReply::json(listingStatus, "{}");
            // Sync and the plain read give the same snapshot, so a test changes one field
            // whichever of the two the model asks for.
            if (r.path == "/api/v1/connections/sync" || r.path == "/api/v1/connections") return HttpReply::json(200, connections);
            // Matches the start request of whichever slug was clicked, but the reply names gmail
            // in every case.
            if (r.path.endsWith("/start"))
                return HttpReply::json(200, R"({"connect_url":"https://auth.example/c","expires_at":"t","tool":"gmail","external_id":"e"})");
            if (r.path == "/api/v1/extraction/run") {
                ++extractions;
                return HttpReply::json(200, R"({"job_id":"j1","status":"started"})");
            }
            // An unexpected path gets a 404 instead of hanging, so a wrong address shows up as a
            // failed state.
            return HttpReply::json(404, "{}");
        });
    }
    // Listing and status change under one lock, so a request can't see the new one with the old
    // other. Leaving out the status puts it back to 200, which is how a test recovers from an
    // earlier failure.
    void set(QByteArray ConnectorsOr, int status = 200) {
        std::lock_guard lock(mutex);
        connectors = std::move(ConnectorsOr);
        listingStatus = status;
    }
};

// The step over the service's listing, shown, with logos that come only when a test gives them.
struct Shown {
    // Declaration order matters: the screen takes references to the model and the logos, so both
    // are built before it and destroyed after it.
    services::ConnectionsModel model;
    HeldPictures logos;
    GiveContextScreen screen{model, logos, [] {}, [] {}, [] {}};
    explicit Shown(Service& service)
        : model(services::ConnectorsClient(service.f.transport), services::ExtractionClient(service.f.transport),
                std::make_shared<HeldRedirect>(), "orvelle", "orvelle://connected", service.f.clock) {
        screen.show();
    }
    bool listed() { return waitUntil([&] { return screen.listContent() == Content::rows; }); }
};

}  // namespace

TEST(GiveContextScreen, LogosFollowTheSlugExactly) {
    EXPECT_EQ(GiveContextScreen::logoName("gmail"), "LogoGmail");
    EXPECT_EQ(GiveContextScreen::logoName("slack"), "LogoSlack");
    EXPECT_EQ(GiveContextScreen::logoName("google_calendar"), "calendar");
    EXPECT_EQ(GiveContextScreen::logoName("google_drive"), "folder.fill");
    // The match is case-sensitive: a capital G is enough to miss the Gmail logo and get the
    // general one.
    EXPECT_EQ(GiveContextScreen::logoName("Gmail"), "puzzlepiece.extension.fill");
}

TEST(GiveContextScreen, ListsConnectsAndLeavesWithOrWithoutAConnection) {
    Service service;
    // Kept in a variable because this test has to resolve the held promise itself after the model
    // has been given its share of the pointer.
    auto redirect = std::make_shared<HeldRedirect>();
    services::ConnectionsModel model(services::ConnectorsClient(service.f.transport), services::ExtractionClient(service.f.transport), redirect,
                           "orvelle", "orvelle://connected", service.f.clock);
    HeldPictures logos;
    int skipped = 0, next = 0;
    GiveContextScreen screen(model, logos, [&] { ++skipped; }, [&] { ++next; }, [] {});
    // Nothing has been requested yet, so the step shows placeholders rather than the empty state,
    // which is for a listing that came back without connectors.
    EXPECT_EQ(screen.listContent(), Content::placeholders);
    EXPECT_TRUE(screen.showsPointer());
    EXPECT_EQ(screen.primaryTitle(), "Skip for now");
    renderAndSave(screen, "onboarding-connect-tools-loading");

    screen.show();  // coming on screen loads the list
    // The wait is on the model, while the screen is checked straight afterwards: it has to follow
    // the model's change without a further delay.
    ASSERT_TRUE(waitUntil([&] { return model.loadState().kind == services::ConnectionsModel::LoadState::Kind::loaded; }));
    EXPECT_EQ(screen.listContent(), Content::rows);
    ui::TextButton* gmail = screen.connectButton("gmail");
    ASSERT_NE(gmail, nullptr);
    // The listing calls this tool "Mail", yet the button is expected to say Gmail, so the spoken
    // name isn't the listing's tool text.
    EXPECT_EQ(gmail->accessibleName(), "Connect Gmail");
    // A slug without a logo check of its own in these tests still gets a row and a button.
    EXPECT_NE(screen.connectButton("acme_notes"), nullptr);
    renderAndSave(screen, "onboarding-connect-tools-rows");

    gmail->click();
    ASSERT_TRUE(waitUntil([&] { return !redirect->held.isEmpty(); }));
    // Looked up again because starting the connection may have remade the page, leaving the
    // earlier pointer dangling.
    ui::TextButton* working = screen.connectButton("gmail");
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(working->label().text, QStringLiteral("Connecting\u2026"));
    EXPECT_FALSE(working->isEnabled());
    {
        // The snapshot has to change before the promise is resolved: a fetch prompted by the
        // flow's end could otherwise still read that nothing is connected, and the wait below
        // would time out.
        std::lock_guard lock(service.mutex);
        service.connections = connectionsSnapshotJson({connectionJson("gmail", true, "synced")});
    }
    redirect->held.takeFirst().resolve(services::ConnectRedirectResult(services::Done{}));
    ASSERT_TRUE(waitUntil([&] { return model.isConnected("gmail"); }));
    EXPECT_EQ(screen.connectButton("gmail"), nullptr);  // the badge stands there now
    EXPECT_FALSE(screen.showsPointer());
    EXPECT_EQ(screen.primaryTitle(), "Continue");
    const QImage connected = renderAndSave(screen, "onboarding-connect-tools-connected");
    // The point lies 8 in and 22 down from the button's corner, near its leading edge and away
    // from the centred title, so it samples the fill. Each check of this kind allows a small
    // colour difference, here 10.
    EXPECT_TRUE(near(pixelAt(connected, screen.page()->cta()->geometry().topLeft() + QPointF(8, 22)), Qt::black, 10));

    screen.page()->cta()->click();
    // Checked without waiting, since moving on happens within the click; the extraction request is
    // waited for separately below.
    EXPECT_EQ(next, 1);
    EXPECT_EQ(skipped, 0);
    ASSERT_TRUE(waitUntil([&] { std::lock_guard lock(service.mutex); return service.extractions == 1; }));
}

TEST(GiveContextScreen, EmptyAndFailedListingsAndSkipping) {
    Service service;
    services::ConnectionsModel model(services::ConnectorsClient(service.f.transport), services::ExtractionClient(service.f.transport),
                           std::make_shared<HeldRedirect>(), "orvelle", "orvelle://connected", service.f.clock);
    HeldPictures logos;
    int skipped = 0, next = 0;
    GiveContextScreen screen(model, logos, [&] { ++skipped; }, [&] { ++next; }, [] {});
    // Set before show(), because showing the step is what sends the first request.
    service.set(R"({"connectors":[]})");
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.listContent() == Content::empty; }));
    EXPECT_EQ(screen.retryButton(), nullptr);
    EXPECT_TRUE(screen.showsPointer());

    // With a status other than 200 the handler sends an empty object, so the empty listing given
    // here is not what reaches the model.
    service.set({}, 500);
    model.load();
    ASSERT_TRUE(waitUntil([&] { return screen.listContent() == Content::failed; }));
    ASSERT_NE(screen.retryButton(), nullptr);
    EXPECT_EQ(model.loadState().message, "The connection service had a problem. Try again in a moment.");
    renderAndSave(screen, "onboarding-connect-tools-failed");
    // The status goes back to 200 by default, so the retry succeeds. This connector has no "buys"
    // text and must still make a row.
    service.set(R"({"connectors":[{"tool":"Mail","slug":"gmail"}]})");
    screen.retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.listContent() == Content::rows; }));

    // A row is listed but nothing is connected, so the same button that earlier called only onNext
    // now reports the skip as well and still moves on.
    screen.page()->cta()->click();
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(next, 1);
}

// A connector listed with a logo address shows its own logo until the picture has come, then the picture,
// fitted into the frame without stretching; one whose picture never comes keeps its own; one listed
// without an address asks for nothing.
TEST(GiveContextScreen, ShowsAFetchedLogoOnceItHasCome) {
    Service service;
    service.set(R"({"connectors":[
        {"tool":"Mail","slug":"gmail","buys":"Names","logo_url":"https://cdn.example/gmail.png"},
        {"tool":"Odd","slug":"acme_notes","buys":"Notes","logo_url":"https://cdn.example/acme.png"},
        {"tool":"Chat","slug":"slack","buys":"Words"}]})");
    Shown shown(service);
    ASSERT_TRUE(shown.listed());
    GiveContextScreen& screen = shown.screen;
    // The logo's frame: 24 × 24, 20 in from the row's leading edge, centred on the row's height.
    const auto logoCentre = [&](const QString& slug) {
        // Relies on the connect button being a direct child of its row. A connected slug has no
        // button, so this works only for unconnected ones.
        const QWidget* row = screen.connectButton(slug)->parentWidget();
        return QPointF(row->mapTo(&screen, QPoint(0, 0))) + QPointF(20 + 12, 73 / 2.0);
    };
    const QColor magenta(255, 0, 255);
    const auto shows = [&](const QImage& image, const QString& slug, QPointF offset = {}) {
        return near(pixelAt(image, logoCentre(slug) + offset), magenta, 8);
    };

    QImage waiting = renderAndSave(screen, "onboarding-connect-tools-logo-waiting");
    // Requests follow the listing's order, one for each address, and slack adds none.
    EXPECT_EQ(shown.logos.asked, (QList<QUrl>{QUrl("https://cdn.example/gmail.png"), QUrl("https://cdn.example/acme.png")}));
    EXPECT_FALSE(shows(waiting, "gmail"));

    // Twice as wide as high, so that fitting and stretching give different results: scaled by half
    // to fit 24 × 24 it becomes 24 × 12, reaching 12 to each side of the centre but only 6 up and
    // down.
    QImage wide(48, 24, QImage::Format_ARGB32);
    wide.fill(magenta);
    shown.logos.give(QUrl("https://cdn.example/gmail.png"), wide);
    const QImage arrived = renderAndSave(screen, "onboarding-connect-tools-logo-fetched");
    EXPECT_TRUE(shows(arrived, "gmail"));
    // 11 left of the centre is inside the 12 the fitted picture reaches, so it fills the frame's
    // full width.
    EXPECT_TRUE(shows(arrived, "gmail", {-11, 0}));
    // 9 above the centre is outside the fitted 6, but would be magenta if the picture were
    // stretched to reach 12.
    EXPECT_FALSE(shows(arrived, "gmail", {0, -9})) << "fitted at 24 × 12, not stretched to the square";
    EXPECT_FALSE(shows(arrived, "acme_notes"));
    // Compared with the earlier render, so the test needs no knowledge of what the built-in logos
    // look like.
    EXPECT_EQ(pixelAt(arrived, logoCentre("acme_notes")), pixelAt(waiting, logoCentre("acme_notes")));
    EXPECT_EQ(pixelAt(arrived, logoCentre("slack")), pixelAt(waiting, logoCentre("slack")));
}

// Ten connectors do not fit above the headline: the art keeps to the room between the page's top and the
// headline, the rows keep their height, apart and in order, and the list scrolls down to the last one.
TEST(GiveContextScreen, ListsMoreThanFitByScrolling) {
    Service service;
    QByteArray listed = R"({"connectors":[)";
    // The comma goes before each entry except the first; for i = 1 the piece is ,{"tool":"Tool
    // 1","slug":"tool_1","buys":"Words"}.
    for (int i = 0; i < 10; ++i)
        listed += QByteArray(i ? "," : "") + R"({"tool":"Tool )" + QByteArray::number(i) + R"(","slug":"tool_)" +
                  QByteArray::number(i) + R"(","buys":"Words"})";
    service.set(listed + "]}");
    Shown shown(service);
    ASSERT_TRUE(shown.listed());
    GiveContextScreen& screen = shown.screen;
    // Lets pending layout work run, so the positions measured below are the settled ones.
    QApplication::processEvents();
    renderAndSave(screen, "onboarding-connect-tools-ten");

    const QRect art(screen.art()->mapTo(&screen, QPoint()), screen.art()->size());
    EXPECT_GE(art.top(), 0);
    EXPECT_LE(art.bottom(), screen.page()->textPlacement().top) << "the art runs over the headline";
    QScrollArea* list = screen.list();
    ASSERT_NE(list, nullptr);
    QList<QWidget*> rows;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        ui::TextButton* button = screen.connectButton(QStringLiteral("tool_%1").arg(i));
        ASSERT_NE(button, nullptr);
        rows.append(button->parentWidget());
        EXPECT_EQ(rows.last()->height(), 73);
        if (i > 0) {
            // bottom() is the last pixel row inside the rectangle, hence the + 1. A row at y = 0
            // and 73 high has bottom 72, so the next must start at 85 or lower, a gap of at least
            // 12.
            EXPECT_GE(rows[i]->y(), rows[i - 1]->geometry().bottom() + 1 + 12);
        }
    }
    // Ten rows of 73 and nine gaps of 12 need at least 838, more than the 660 of the screen's
    // whole size hint, so there has to be something to scroll.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    QString why;
    EXPECT_TRUE(wholeInViewAtTheEnd(*list, *rows.last(), &why)) << why.toStdString();
    renderAndSave(screen, "onboarding-connect-tools-ten-scrolled");
}

// The page is made anew whenever the connectors or their states change, also while the window is behind
// another one (the browser, while a tool is being connected): the keyboard stays on the control it was
// on, made anew, and is there when the window comes back.
TEST(GiveContextScreen, TheKeyboardStaysOnItsControlAsThePageIsMadeAnew) {
    Service service;
    services::ConnectionsModel model(services::ConnectorsClient(service.f.transport), services::ExtractionClient(service.f.transport),
                                     std::make_shared<HeldRedirect>(), "orvelle", "orvelle://connected", service.f.clock);
    HeldPictures logos;
    GiveContextScreen screen(model, logos, [] {}, [] {}, [] {});
    screen.show();
    screen.activateWindow();
    // QApplication::focusWidget() reports a widget only in the active window, so focus can't be
    // checked before activation has arrived.
    ASSERT_TRUE(waitUntil([&] { return screen.isActiveWindow(); }));
    ASSERT_TRUE(waitUntil([&] { return screen.listContent() == Content::rows && screen.connectButton("slack"); }));
    screen.connectButton("slack")->setFocus(Qt::TabFocusReason);
    // Compares spoken names, not pointers, because the control that should hold the keyboard
    // afterwards is a different object.
    const auto keyboardOn = [] { return QApplication::focusWidget() ? spokenName(QApplication::focusWidget()) : QString("nothing"); };
    ASSERT_EQ(keyboardOn(), "Connect Slack");

    QWidget browser;
    browser.show();
    browser.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return browser.isActiveWindow(); }));
    // Kept just to compare addresses; once the page is remade it must not be dereferenced.
    ui::TextButton* before = screen.connectButton("slack");
    model.load();
    ASSERT_TRUE(waitUntil([&] { return screen.connectButton("slack") && screen.connectButton("slack") != before; }))
        << "the page was not made anew";
    // Carries out pending deleteLater() calls now, so the old page can't still be holding the
    // keyboard when the window becomes active again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    browser.hide();
    screen.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return screen.isActiveWindow(); }));
    EXPECT_EQ(keyboardOn().toStdString(), "Connect Slack");
}

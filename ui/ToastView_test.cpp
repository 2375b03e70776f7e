#include "ui/ToastHost.h"
#include "ui/ToastView.h"

#include "ui/ConfirmDialog.h"
#include "ui/ToastActionButton.h"
#include "ui/MotionSettings.h"
#include "ui/WidgetAnnouncer.h"
#include "testing/ManualClock.h"

#include <QAccessible>
#include "ui/testsupport/Screens.h"
#include "ui/testsupport/ToastFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;
using Toast = ToastCenter::Toast;
using Kind = ToastCenter::Kind;

using ToastViewTest = orvelle::testing::ToastFixture;

TEST(ToastTextWidth, KeepsNaturalWidthUpToLimit) {
    ToastTextWidth layout{300};
    EXPECT_EQ(layout.width(120), 120);
    EXPECT_EQ(layout.width(480), 300);
    EXPECT_EQ(layout.width(480, 200), 200);
    EXPECT_EQ(layout.width(120, 500), 120);
}

TEST_F(ToastViewTest, CardsWithAndWithoutActionRender) {
    ToastView done(Toast{QUuid::createUuid(), Kind::done, "Added “hello” to your Dictionary", {}}, {});
    const QImage a = renderAndSave(done, "toast-done");
    EXPECT_EQ(done.height(), 44);
    EXPECT_TRUE(near(pixelAt(a, {done.width() - 4.0, 22}), ToastView::fill));
    // The icon disc is green at its rim (the glyph is white in the middle).
    EXPECT_TRUE(near(pixelAt(a, {14 + 3.0, 22}), QColor(34, 160, 107), 8));

    int retried = 0;
    ToastView failed(Toast{QUuid::createUuid(), Kind::failed,
                              "Your change wasn’t saved because the connection dropped before the server answered",
                              ToastCenter::Action{"Try again", [&] { ++retried; }}},
                        [&] { ++retried; });
    const QImage b = renderAndSave(failed, "toast-failed-action");
    EXPECT_TRUE(near(pixelAt(b, {14 + 3.0, failed.height() / 2.0}), QColor(229, 72, 77), 8));
    // The long message wraps to two lines at 300 points: the card is taller than the minimum.
    EXPECT_GT(failed.height(), 44);
    ASSERT_NE(failed.actionButton(), nullptr);
    // The button's pill is white at 16 % over the card colour.
    const QRect button = failed.actionButton()->geometry();
    EXPECT_EQ(button.height(), 26);
    EXPECT_EQ(failed.width() - button.right() - 1, 9);
    const int expected = qRound(15 + (255 - 15) * 0.16);
    EXPECT_TRUE(near(pixelAt(b, QPointF(button.left() + 3, button.top() + 3)), QColor(expected, expected, expected), 4));
    // Under the pointer the pill brightens to 26 %.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(failed.actionButton(), &enter);
    const QImage hovered = renderAndSave(failed, "toast-failed-action-hovered");
    const int brighter = qRound(15 + (255 - 15) * 0.26);
    EXPECT_TRUE(near(pixelAt(hovered, QPointF(button.left() + 3, button.top() + 3)), QColor(brighter, brighter, brighter), 4));
    QTest::mouseClick(failed.actionButton(), Qt::LeftButton);
    EXPECT_EQ(retried, 1);
}

TEST_F(ToastViewTest, HostShowsCurrentToastInCornerAndRunsActionAfterDismiss) {
    QWidget window;
    window.resize(640, 400);
    auto* underneath = new QPushButton("content", &window);
    underneath->setGeometry(0, 0, 640, 400);
    ToastHost host(&center, &window);
    window.show();
    EXPECT_EQ(host.currentView(), nullptr);
    // Without a toast the corner's clicks reach the content.
    EXPECT_EQ(window.childAt(630, 390), underneath);

    QStringList log;
    center.showFailure("Couldn't reach the server. Try again.", [&] {
        log << (center.current() ? "retry with toast" : "retry after dismiss");
        center.showFailure("Still offline.", [] {});
    });
    ASSERT_NE(host.currentView(), nullptr);
    // On screen the card rises into place in 0.2 s.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] {
        return host.currentView()->property("orvelleToastProgress").toReal() >= 1 && !host.currentView()->graphicsEffect();
    }));
    const QRect card = host.currentView()->geometry();
    EXPECT_EQ(card.right(), 640 - 16 - 1);
    EXPECT_EQ(card.bottom(), 400 - 16 - 1);
    // Only the toast takes the pointer; the rest of the window reaches the content.
    EXPECT_EQ(window.childAt(card.center()), host.currentView());
    EXPECT_EQ(window.childAt(20, 20), underneath);
    EXPECT_EQ(window.childAt(card.center().x(), card.bottom() + 6), underneath);  // through the shadow

    const QImage image = renderAndSave(window, "toast-host");
    EXPECT_TRUE(near(pixelAt(image, QPointF(card.left() + 6, card.center().y())), ToastView::fill, 4));
    // The shadow falls below the card (6 points down), darker than the content beside it.
    const QColor below = pixelAt(image, QPointF(card.center().x(), card.bottom() + 4));
    const QColor aside = pixelAt(image, QPointF(card.left() - 60, card.bottom() + 4));
    EXPECT_LT(below.lightness(), aside.lightness() - 8);

    const QUuid first = center.current()->id;
    QTest::mouseClick(host.currentView()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList{"retry after dismiss"});
    ASSERT_TRUE(center.current().has_value());
    EXPECT_NE(center.current()->id, first);
    EXPECT_EQ(center.current()->text, "Still offline.");
}

TEST_F(ToastViewTest, HoverOverCardHoldsTheToast) {
    QWidget window;
    window.resize(500, 300);
    ToastHost host(&center, &window);
    center.showDone("Copied");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(host.currentView(), &enter);
    clock.advance(std::chrono::seconds(10));
    EXPECT_TRUE(center.current().has_value());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(host.currentView(), &leave);
    clock.advance(std::chrono::seconds(3));
    EXPECT_FALSE(center.current().has_value());
    EXPECT_EQ(host.currentView(), nullptr);
}

TEST_F(ToastViewTest, ReduceMotionFadesWithoutMoving) {
    MotionSettings motion;
    motion.setReduceMotion(true);
    QWidget window;
    motion.attach(window);
    window.resize(500, 300);
    ToastHost host(&center, &window);
    center.showDone("Copied");
    EXPECT_EQ(host.currentView()->geometry().bottom(), 300 - 16 - 1);
}

// The announcement is a notification holding the text in a label (what a screen reader reads of it), shown
// on the main window while no window is active, and gone from the tree once it has been read.
TEST(WidgetAnnouncerTest, AnnouncesOnMainWindowOrNowhere) {
    orvelle::testing::ManualClock clock;
    WidgetAnnouncer announcer(clock);
    EXPECT_FALSE(announcer.announce("nobody hears this", Announcer::highPriority));
    QWidget main;
    main.setObjectName("main");
    main.show();
    EXPECT_TRUE(announcer.announce("Saved", Announcer::highPriority));
    QWidget* region = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        region = main.findChild<QWidget*>("orvelleAnnouncement");
        return region && region->isVisible();
    }));
    QAccessibleInterface* notification = QAccessible::queryAccessibleInterface(region);
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->role(), QAccessible::Notification);
    EXPECT_EQ(notification->text(QAccessible::Name), "Saved");
    ASSERT_EQ(notification->childCount(), 1);
    EXPECT_EQ(notification->child(0)->role(), QAccessible::StaticText);
    EXPECT_EQ(notification->child(0)->text(QAccessible::Name), "Saved");

    clock.advance(WidgetAnnouncer::hold - std::chrono::milliseconds(1));
    EXPECT_TRUE(region->isVisible());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(region->isVisible()) << "a message read out stays in the tree";
    EXPECT_TRUE(region->accessibleName().isEmpty());
}

// A confirmation whose action tells its outcome closes right after: the message is said on the window the
// user is left on, not in the closing dialog, where no screen reader would come to read it.
TEST(WidgetAnnouncerTest, AnOutcomeToldAsAConfirmationClosesIsSaidOnTheWindowLeft) {
    orvelle::testing::ManualClock clock;
    WidgetAnnouncer announcer(clock);
    QWidget main;
    main.setObjectName("main");
    main.resize(400, 300);
    main.show();
    ConfirmDialog* dialog = ConfirmDialog::present(&main, "Delete?", "It goes for good.", "Delete", true,
                                                   [&] { announcer.announce("Dictation deleted", Announcer::highPriority); });
    dialog->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
    QTest::keyClick(dialog, Qt::Key_Return);
    QWidget* region = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        region = main.findChild<QWidget*>("orvelleAnnouncement");
        return region && region->isVisible();
    })) << "not said on the window left";
    if (region) EXPECT_EQ(region->accessibleName(), "Dictation deleted");
}

TEST_F(ToastViewTest, NarrowWindowWrapsTheMessageAndSameToastKeepsItsCard) {
    QWidget window;
    window.resize(220, 300);
    ToastHost host(&center, &window);
    const Toast toast{QUuid::createUuid(), Kind::done, "Added “orvelle” to your Dictionary", {}};
    center.show(toast);
    ToastView* card = host.currentView();
    ASSERT_NE(card, nullptr);
    // The card fits the window less its 16-point margins and takes a second line instead.
    EXPECT_EQ(card->width(), 220 - 2 * 16);
    EXPECT_GT(card->height(), 44);
    EXPECT_LT(card->sizeHint().width(), 14 + 16 + 10 + 300 + 14 + 1);
    renderAndSave(window, "toast-host-narrow");

    center.show(toast);
    EXPECT_EQ(host.currentView(), card);
}

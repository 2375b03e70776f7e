#include "notch/NotchPanelWindow.h"

#include "core/UserDefaults.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11OwnWindows.h"
#include "notch/X11CompositorWatch.h"
#include "notch/NotchCoachArrow.h"
#include "notch/NotchPillStrip.h"
#include "notch/NotchRow.h"
#include "notch/NotchStrip.h"
#include "notch/testsupport/FakeNotchDictation.h"
#include "input/testsupport/AccessibilityBus.h"
#include "input/testsupport/UserKeyboard.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"
#include "ui/TextMeasurer.h"
#include "ui/testsupport/Screens.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>

#include <cmath>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::notch;

namespace {

bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A strip model and its window.
struct Hosted {
    orvelle::testing::ManualClock clock;
    InMemoryUserDefaults defaults;
    orvelle::testing::FakeNotchDictation dictation;
    ui::FontMetricsMeasurer measurer;
    NotchStrip strip{{clock, defaults, dictation, measurer}};
    input::X11Connection x;
    X11CompositorWatch compositor{x};
    input::X11OwnWindows own{x};
    NotchPanelWindow window{measurer, compositor, own};
    Hosted() { window.host(strip); }
};

// True in a child on the xcb platform at a scale factor, as a HiDPI desktop sets one; the parent runs the
// test in a child at each of 1, 1.5 and 2 and checks them.
bool inAScaledChild(const char* test) {
    if (orvelle::testing::isChildTest()) return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        ADD_FAILURE() << "no X server";
        return false;
    }
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        const auto child = orvelle::testing::runTestInChild(test, {{"QT_QPA_PLATFORM", "xcb"}, {"QT_SCALE_FACTOR", scale}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    }
    return false;
}

// Runs on the test session's X server (in a child with the xcb platform).
TEST(NotchPanelWindow, FloatsOnEveryWorkspaceAndLetsClicksThroughOffTheStrip) {
    if (!orvelle::testing::isChildTest()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
        const auto child = orvelle::testing::runTestInChild(
            "NotchPanelWindow.FloatsOnEveryWorkspaceAndLetsClicksThroughOffTheStrip", {{"QT_QPA_PLATFORM", "xcb"}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    ASSERT_TRUE(NotchX11::available());
    Hosted hosted;
    NotchPanelWindow& window = hosted.window;
    window.setFrame(QRectF(100, 0, 568, 183));
    window.orderFront();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    // The window manager leaves it alone: no frame, no focus, no say in where it is.
    Display* dpy = static_cast<Display*>(
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display());
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(dpy, Window(window.winId()), &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(NotchX11::inputShapeRectangles(window), 0);  // every click goes through

    // Clicks land only on the controls' area, and the press watch hears from X when the pointer is there.
    orvelle::testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    const QRect pill = window.view()->shownOutline().boundingRect().toAlignedRect();
    ASSERT_GT(pill.width(), 40);
    const QRect leftHalf(pill.left(), pill.top(), pill.width() / 2, pill.height());
    const QPoint origin = window.geometry().topLeft();
    const QPoint inArea = origin + leftHalf.center();
    const QPoint outOfArea = origin + QPoint(pill.right() - 10, pill.center().y());
    user.moveTo(inArea.x(), inArea.y());
    user.sync();
    window.setClickArea(leftHalf);
    EXPECT_EQ(NotchX11::inputShapeRectangles(window), 1);
    EXPECT_TRUE(waitFor([&] { return hosted.own.pointerInside(); }));
    user.moveTo(outOfArea.x(), outOfArea.y());
    EXPECT_TRUE(waitFor([&] { return !hosted.own.pointerInside(); }));
    user.moveTo(inArea.x() + 3, inArea.y());
    EXPECT_TRUE(waitFor([&] { return hosted.own.pointerInside(); }));
    window.setClickArea(QRegion());
    EXPECT_EQ(NotchX11::inputShapeRectangles(window), 0);
    EXPECT_TRUE(waitFor([&] { return !hosted.own.pointerInside(); }));
    window.orderOut();
    EXPECT_FALSE(window.isVisible());
}

// X reads the click area in device pixels: a scaled screen gets every device pixel a control touches.
TEST(NotchPanelWindow, ClickAreaInDevicePixels) {
    const QRegion area = QRegion(40, 10, 101, 33) + QRegion(300, 11, 57, 31);
    const std::vector<std::pair<qreal, QRegion>> cases{
        {1.0, area},
        {1.5, QRegion(60, 15, 152, 50) + QRegion(450, 16, 86, 47)},
        {2.0, QRegion(80, 20, 202, 66) + QRegion(600, 22, 114, 62)},
    };
    for (const auto& [ratio, device] : cases) {
        SCOPED_TRACE(ratio);
        EXPECT_EQ(NotchX11::deviceRegion(area, ratio), device);
    }
    EXPECT_TRUE(NotchX11::deviceRegion(QRegion(), 2).isEmpty()) << "no click area stays none";
}

// At a scale factor, as a HiDPI desktop sets one, the whole of each control takes the press: X has the
// click area in device pixels, and the pointer on a control's far end is on the strip (in a child per scale).
TEST(NotchPanelWindow, TakesTheWholeControlOnAScaledScreen) {
    if (!inAScaledChild("NotchPanelWindow.TakesTheWholeControlOnAScaledScreen")) return;
    Hosted hosted;
    NotchPanelWindow& window = hosted.window;
    const qreal ratio = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    window.setFrame(QRectF(100, 0, 568, 183));
    window.orderFront();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    ASSERT_EQ(window.devicePixelRatioF(), ratio);
    // The pill's left half, as a control (the window is cut to the pill where no compositor runs).
    const QRect pill = window.view()->shownOutline().boundingRect().toAlignedRect();
    ASSERT_GT(pill.width(), 40);
    const QRect control(pill.left(), pill.top(), pill.width() / 2, pill.height());
    window.setClickArea(control);
    EXPECT_EQ(NotchX11::inputShape(window), NotchX11::deviceRegion(control, ratio));

    // The pointer near the control's far end, in the screen's own pixels.
    Display* dpy = static_cast<Display*>(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display());
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(dpy, ::Window(window.winId()), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    orvelle::testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    const QPoint farEnd = QPoint(x, y) + (QPointF(control.right() - 2, control.center().y()) * ratio).toPoint();
    user.moveTo(farEnd.x(), farEnd.y());
    user.sync();
    EXPECT_TRUE(waitFor([&] { return hosted.own.pointerInside(); }));
    user.moveTo(farEnd.x() + int(20 * ratio), farEnd.y());
    EXPECT_TRUE(waitFor([&] { return !hosted.own.pointerInside(); }));
    window.setClickArea(QRegion());
    EXPECT_EQ(NotchX11::inputShapeRectangles(window), 0);
}

// A control's left edge falls inside a device pixel on a scaled screen (and at a half point on any), which is
// then painted in part: the pointer on it presses the control. Each of Use it, Discard and Optimize takes a
// real press (XTest) on the first device pixel it paints at its left edge, and none on the pixel before.
TEST(NotchPanelWindow, TheFirstPixelAControlPaintsTakesThePress) {
    if (!inAScaledChild("NotchPanelWindow.TheFirstPixelAControlPaintsTakesThePress")) return;
    using C = NotchRow::Control;
    Hosted hosted;
    QList<C> taken;
    NotchStrip::Root root;
    root.onComplete = [&] { taken << C::useIt; };
    root.onDiscard = [&] { taken << C::discard; };
    root.onOptimise = [&] { taken << C::optimise; };
    hosted.strip.setRoot(root);
    NotchPanelWindow& window = hosted.window;
    // An odd width centres the pill on a half point, as a strip centred on a screen often is: the controls'
    // edges fall inside device pixels.
    window.setFrame(QRectF(100, 0, 567, 183));
    window.orderFront();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    window.setClickArea(QRegion(window.rect()));
    const qreal ratio = window.devicePixelRatioF();
    Display* dpy = static_cast<Display*>(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display());
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(dpy, ::Window(window.winId()), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    const QPoint origin(x, y);  // in the screen's own pixels
    orvelle::testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    NotchPillStrip* view = hosted.window.view();
    view->setReduceMotion(true);  // the meter holds still: the row comes to rest
    // The releases the strip has had: a click is handled once its release is.
    struct Releases : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::MouseButtonRelease;
            return false;
        }
    } releases;
    view->installEventFilter(&releases);
    const auto click = [&](QPoint at) {
        const int before = releases.count;
        user.moveTo(at.x(), at.y());
        user.press(1);
        user.release(1);
        user.sync();
        return waitFor([&] { return releases.count > before; });
    };

    struct Case {
        const char* look;
        std::function<void()> enter;
        C control;
    };
    const Case cases[] = {
        {"hands-free listening", [&] {
             hosted.dictation.set(hosted.dictation.isClickStarted_, true);
             hosted.dictation.setPhase(NotchPhase::listening());
         }, C::useIt},
        {"hands-free listening", [] {}, C::discard},
        {"resting", [&] {
             hosted.dictation.set(hosted.dictation.isClickStarted_, false);
             hosted.dictation.setPhase(NotchPhase::idle());
             hosted.dictation.set(hosted.dictation.hasTextToShow_, true);
         }, C::optimise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        c.enter();
        std::optional<QRectF> rect;
        ASSERT_TRUE(waitFor([&] {
            rect.reset();
            if (view->shownGeometry() != view->values().geometry || view->isAnimating()) return false;
            for (const NotchPillStrip::Item& item : view->items())
                if (item.control == c.control && item.enabled) rect = item.rect;
            return rect.has_value();
        })) << "the control never came to rest";
        ASSERT_NE(rect->left(), std::floor(rect->left())) << "the control's edge is on a whole point";
        // The first device pixel the control covers at its left edge, half way down.
        const int first = int(std::floor(rect->left() * ratio));
        const int middle = int(std::floor(rect->center().y() * ratio));
        // Qt sends the window's cut to X without waiting: the presses come once X takes both pixels (asked on
        // Qt's own connection, so X has read all Qt sent before).
        ASSERT_TRUE(waitFor([&] {
            const auto cut = NotchX11::boundingShape(window);
            const auto input = NotchX11::inputShape(window);
            if (!cut || !input) return false;
            const QRegion takes = *cut & *input;
            return takes.contains(QPoint(first - 1, middle)) && takes.contains(QPoint(first, middle));
        })) << "X never cut the window to the strip at rest";
        taken.clear();
        // The pixel before it takes nothing, unless Qt tells the strip the same place for both.
        if (qRound((first - 1) / ratio) != qRound(first / ratio)) {
            ASSERT_TRUE(click(origin + QPoint(first - 1, middle))) << "the strip never had the click";
            EXPECT_TRUE(taken.isEmpty()) << "the pixel before the control took the press";
        }
        ASSERT_TRUE(click(origin + QPoint(first, middle))) << "the strip never had the click";
        EXPECT_EQ(taken, QList<C>{c.control}) << "the press at the edge did nothing; the control starts at " << rect->left()
                                              << " points";
    }
}

// The test session's X server runs no compositor: the strip's window is cut to the pill, so the window
// behind shows around it instead of a black block. A compositor that starts (a client taking the
// _NET_WM_CM_S0 selection) gets the whole window back to blend; when it stops the cut returns.
TEST(NotchPanelWindow, WithoutACompositorOnlyThePillShows) {
    if (!orvelle::testing::isChildTest()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
        const auto child = orvelle::testing::runTestInChild("NotchPanelWindow.WithoutACompositorOnlyThePillShows",
                                                            {{"QT_QPA_PLATFORM", "xcb"}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    ASSERT_TRUE(NotchX11::available());
    QWidget behind;
    behind.setWindowFlags(Qt::FramelessWindowHint);
    behind.setAutoFillBackground(true);
    QPalette palette = behind.palette();
    palette.setColor(QPalette::Window, Qt::white);
    behind.setPalette(palette);
    behind.setGeometry(0, 0, 800, 300);
    behind.show();
    Hosted hosted;
    ASSERT_FALSE(hosted.compositor.isCompositing());
    hosted.dictation.setPhase(NotchPhase::listening());
    NotchPanelWindow& window = hosted.window;
    const QRect frame(100, 0, 568, 183);
    window.setFrame(frame);
    window.orderFront();
    ASSERT_TRUE(waitFor([&] { return window.isVisible() && !window.mask().isEmpty(); }));
    // The cut follows every frame of the strip's size change; wait for the spring to settle.
    ASSERT_TRUE(waitFor([&] { return window.view()->shownGeometry() == window.view()->values().geometry; }));
    const QRectF settled = window.view()->shownOutline().boundingRect();
    ASSERT_TRUE(settled.isValid());
    // The cut is whole pixels: within one of the drawn outline on every side.
    const auto cutToPill = [&] {
        const QRect cut = window.mask().boundingRect();
        const QRect pill = settled.toAlignedRect();
        return std::abs(cut.left() - pill.left()) <= 1 && std::abs(cut.right() - pill.right()) <= 1 &&
               std::abs(cut.top() - pill.top()) <= 1 && std::abs(cut.bottom() - pill.bottom()) <= 1;
    };
    EXPECT_TRUE(waitFor(cutToPill)) << "the cut did not follow the pill";
    EXPECT_FALSE(window.mask().contains(QPoint(2, frame.height() - 2))) << "a corner of the window is cut away";
    EXPECT_TRUE(window.mask().contains(settled.center().toPoint()));

    // What the screen shows: white around the pill, black inside it.
    QImage screen;
    ASSERT_TRUE(waitFor([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return QColor(screen.pixel(frame.left() + 2, frame.bottom() - 2)) == QColor(Qt::white) &&
               qGray(screen.pixel(frame.left() + int(settled.center().x()), 4)) < 80;
    })) << "corner " << QColor(screen.pixel(frame.left() + 2, frame.bottom() - 2)).name().toStdString();
    orvelle::testing::saveScreen(screen.copy(0, 0, 800, 300), QStringLiteral("strip-without-compositor"));

    // A compositor starts: another client owns the selection.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window owner = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(other, "_NET_WM_CM_S0", False);
    XSetSelectionOwner(other, selection, owner, CurrentTime);
    XSync(other, False);
    EXPECT_TRUE(waitFor([&] { return hosted.compositor.isCompositing() && window.mask().isEmpty(); }));
    // It stops: its connection goes, and the cut comes back.
    XCloseDisplay(other);
    EXPECT_TRUE(waitFor([&] { return !hosted.compositor.isCompositing() && !window.mask().isEmpty(); }));
    EXPECT_TRUE(cutToPill());
}

// A screen reader finds the strip's line of text and its controls as buttons it can press, on the test
// session's accessibility bus (read from a thread of its own while this process answers it).
TEST(NotchPanelWindow, TextsAndControlsAreOnTheAccessibilityBus) {
    if (!orvelle::testing::isChildTest()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
        const auto child = orvelle::testing::runTestInChild(
            "NotchPanelWindow.TextsAndControlsAreOnTheAccessibilityBus",
            {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}, {"QT_NO_GLIB", "1"}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    const auto read = [] { return orvelle::testing::ownShowingElements(); };
    const auto has = [](const std::vector<orvelle::testing::AccessibleElement>& all, const QString& name, const QString& role) {
        return std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.name == name && e.role == role; });
    };
    Hosted hosted;
    hosted.window.setFrame(QRectF(100, 0, 568, 183));
    hosted.dictation.setPhase(NotchPhase::transcribing());
    hosted.window.orderFront();
    std::vector<orvelle::testing::AccessibleElement> elements;
    EXPECT_TRUE(orvelle::testing::waitUntil([&] {
        elements = read();
        return has(elements, NotchGeometry::transcribingText, "label");
    }, std::chrono::seconds(20))) << "the strip's line never showed on the bus";

    // Listening: the meter reads as what it shows.
    hosted.dictation.setPhase(NotchPhase::listening());
    EXPECT_TRUE(orvelle::testing::waitUntil([&] {
        elements = read();
        return has(elements, QStringLiteral("Listening"), "label");
    }, std::chrono::seconds(20)));
    EXPECT_FALSE(has(elements, NotchGeometry::transcribingText, "label")) << "the old line left the tree";

    // Hands-free listening offers its controls: buttons a screen reader can press.
    NotchPillStripValues values = hosted.window.view()->values();
    values.state = NotchState::listeningWithControls;
    int discarded = 0;
    values.onComplete = [] {};
    values.onDiscard = [&] { ++discarded; };
    hosted.window.view()->setValues(values);
    EXPECT_TRUE(orvelle::testing::waitUntil([&] {
        elements = read();
        return has(elements, QStringLiteral("Use it"), "push button") && has(elements, QStringLiteral("Discard"), "push button");
    }, std::chrono::seconds(20)));
    EXPECT_TRUE(orvelle::testing::pressOwnAccessibleButton(QStringLiteral("Discard")));
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return discarded == 1; }));
}

TEST(NotchPanelWindow, TheHostedViewFollowsTheStrip) {
    Hosted hosted;
    NotchPanelWindow& window = hosted.window;
    window.setFrame(QRectF(0, 0, 568, 183));
    hosted.dictation.setPhase(NotchPhase::listening());
    EXPECT_EQ(window.view()->values().state, NotchState::listening);
    EXPECT_EQ(window.view()->geometry(), QRect(0, 0, 568, 183));
}

TEST(NotchCoachArrow, RestsUnderReducedMotionAndSaysWhatToDo) {
    NotchCoachArrow arrow;
    EXPECT_EQ(arrow.accessibleName(), QStringLiteral("Click the optimize button above"));
    EXPECT_TRUE(arrow.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage rest = orvelle::testing::renderAndSave(arrow, QStringLiteral("notch-coach-arrow"), QColor(58, 64, 78));
    EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(rest, QPointF(8, 16)), QColor(15, 15, 15), 12));
    arrow.setLift(3);
    const QImage lifted = orvelle::testing::renderAndSave(arrow, QStringLiteral("notch-coach-arrow-lifted"), QColor(58, 64, 78));
    // Lifted by 3 points, the disc no longer reaches its old bottom.
    EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(lifted, QPointF(16, 26)), QColor(58, 64, 78), 12));
    EXPECT_FALSE(arrow.isBobbing());  // never shown
}

}  // namespace

// A failure widens the pill. A screen reader finds the failure line and its "Try again" where they are
// drawn across the pill once it has come to rest, and never where the change of size started: the strip
// need not repaint to the end for them to move there.
TEST(NotchPanelWindow, TheFailureLineIsOnTheAccessibilityBusWhereItIsDrawn) {
    if (!orvelle::testing::inAccessibleChild()) return;
    Hosted hosted;
    NotchStrip::Root root;
    root.onMic = [] {};  // a failure offers to start again
    hosted.strip.setRoot(root);
    hosted.window.setFrame(QRectF(100, 0, 568, 183));
    hosted.dictation.setPhase(NotchPhase::transcribing());
    hosted.window.orderFront();
    NotchPillStrip* view = hosted.window.view();
    ASSERT_TRUE(waitFor([&] { return view->isVisible() && view->shownGeometry() == view->values().geometry; }));
    hosted.dictation.setPhase(NotchPhase::failed(QStringLiteral("The service did not answer")));
    ASSERT_TRUE(waitFor([&] { return view->values().state == NotchState::didNotCatch; }));
    ASSERT_NE(view->shownGeometry(), view->values().geometry) << "the pill did not change its size";
    const std::vector<ui::AccessibleElement> early = view->accessibleElements();
    ASSERT_TRUE(waitFor([&] { return view->shownGeometry() == view->values().geometry && !view->isAnimating(); }));

    std::optional<QRectF> line;  // the failure line, which is its Try again control
    for (const NotchPillStrip::Item& item : view->items())
        if (item.control == NotchRow::Control::retry) line = item.rect;
    ASSERT_TRUE(line.has_value()) << "no Try again on the failure line";
    ASSERT_EQ(early.size(), 2u);
    for (const ui::AccessibleElement& e : early) EXPECT_EQ(e.rect, *line) << e.name.toStdString() << " placed for the pill it left";

    const QRect drawn(view->mapToGlobal(line->topLeft().toPoint()), line->size().toSize());
    std::vector<orvelle::testing::AccessibleElement> elements;
    const auto extentsOf = [&](const QString& name) {
        for (const auto& e : elements)
            if (e.name == name) return e.extents;
        return QRect();
    };
    EXPECT_TRUE(orvelle::testing::waitUntil([&] {
        elements = orvelle::testing::ownShowingElements();
        return !extentsOf(QStringLiteral("Try again")).isEmpty();
    }, std::chrono::seconds(20))) << "Try again never showed on the bus";
    for (const ui::AccessibleElement& e : early) {
        const QRect extents = extentsOf(e.name);
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_LE(std::abs(extents.left() - drawn.left()), 1);
        EXPECT_LE(std::abs(extents.width() - drawn.width()), 2) << extents.width() << " across a line of " << drawn.width();
        EXPECT_LE(std::abs(extents.top() - drawn.top()), 1);
    }
}

// The coach mark's window is named on the accessibility bus, as screen readers announce a window, and what
// it shows says what to do.
TEST(NotchCoachWindow, IsNamedOnTheAccessibilityBus) {
    if (!orvelle::testing::inAccessibleChild()) return;
    NotchCoachWindow window;
    window.setFrame(QRectF(300, 40, 32, 32));
    window.orderFront();
    std::vector<orvelle::testing::AccessibleElement> all;
    const auto named = [&](const QString& name) {
        return std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.name == name; });
    };
    EXPECT_TRUE(orvelle::testing::waitUntil([&] {
        all = orvelle::testing::ownShowingElements();
        return named(QStringLiteral("Click the optimize button above"));
    }, std::chrono::seconds(20))) << "the coach mark never showed on the bus";
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& e) {
        return e.name == NotchCoachWindow::accessibleWindowName && e.extents == window.geometry();
    })) << "the coach mark's window has no name";
}

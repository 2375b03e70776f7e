#include "notch/NotchPanelWindow.h"

#include "core/UserDefaults.h"
#include "notch/NotchCoachArrow.h"
#include "notch/NotchPillStrip.h"
#include "notch/NotchStrip.h"
#include "notch/testsupport/FakeNotchDictation.h"
#include "testing/ChildTest.h"
#include "testing/ManualClock.h"
#include "ui/TextMeasurer.h"
#include "ui/testsupport/Screens.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
    NotchPanelWindow window{measurer};
    Hosted() { window.host(strip); }
};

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
    EXPECT_EQ(NotchX11::inputShapeRectangles(window), 0);  // every click goes through
    window.setIgnoresMouse(false);
    EXPECT_GE(NotchX11::inputShapeRectangles(window), 1);
    window.setIgnoresMouse(true);
    EXPECT_EQ(NotchX11::inputShapeRectangles(window), 0);
    window.orderOut();
    EXPECT_FALSE(window.isVisible());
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

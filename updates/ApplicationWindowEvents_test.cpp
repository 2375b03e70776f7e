/*
 * Minimises and restores a real widget window and counts the signals that come out.
 */
#include "updates/ApplicationWindowEvents.h"

#include "testing/EventLoop.h"

#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::updates;

TEST(ApplicationWindowEvents, MinimiseAndRestoreOfAnyWindow) {
    QObject owner;
    auto* events = ApplicationWindowEvents::install(&owner);
    ASSERT_NE(events, nullptr);
    int minimised = 0, restored = 0;
    QObject::connect(events, &ApplicationWindowEvents::windowMinimised, [&] { ++minimised; });
    QObject::connect(events, &ApplicationWindowEvents::windowRestored, [&] { ++restored; });
    QWidget window;
    window.show();
    // The native window handle exists only once the widget has been shown.
    window.windowHandle()->setWindowStates(Qt::WindowMinimized);
    // The state change may arrive later through the event loop, so the test waits for it.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return minimised == 1; }));
    window.windowHandle()->setWindowStates(Qt::WindowNoState);
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return restored == 1; }));
    // A second count would mean the widget's own event was reported as well.
    EXPECT_EQ(minimised, 1);
}

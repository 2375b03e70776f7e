/*
 * Runs the watch against a fake portal on the real session bus, then against a bus name nobody
 * owns. The first test covers the initial read and a later change signal, the second the fallback
 * to the user default. Both go through the process-wide flag, so what one test leaves in it is
 * visible to the next.
 */
#include "notch/NotchReduceMotion.h"

#include "core/UserDefaults.h"
#include "notch/testsupport/FakePortal.h"
#include "ui/MotionSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::notch;

namespace {

TEST(NotchReduceMotion, FollowsTheDesktopPortalAndItsChanges) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    // The process id keeps test programs running side by side from claiming the same bus name.
    const QString service = QStringLiteral("org.orvelle.test.Portal%1").arg(QCoreApplication::applicationPid());
    orvelle::testing::FakePortal portal;
    // The object and the name must both be up before the watch is built, because its constructor
    // reads the setting at once.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(service));
    InMemoryUserDefaults defaults;
    ui::MotionSettings motion;
    {
        NotchReduceMotionWatch watch(defaults, motion, service);
        EXPECT_EQ(watch.desktopReduceMotion(), true);  // animations off
        EXPECT_TRUE(notchReduceMotion());
        EXPECT_TRUE(motion.reduceMotion());

        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The value travels inside a QDBusVariant to match the third parameter of the watch's
        // slot. True means animations on, so reduce motion should turn off.
        signal << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations")
               << QVariant::fromValue(QDBusVariant(true));
        // One round trip to the bus first, so that the watch's match rule is in place.
        bus.interface()->serviceOwner(service);
        bus.send(signal);
        // The signal arrives through the event loop, so events are pumped until the flag drops,
        // giving up after five seconds.
        QElapsedTimer waited;
        waited.start();
        while (notchReduceMotion() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_FALSE(notchReduceMotion());
    }
    bus.unregisterService(service);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    // Clears the shared flag for whatever test runs next.
    setNotchReduceMotion(false);
}

TEST(NotchReduceMotion, WithoutAPortalTheUserDefaultDecides) {
    InMemoryUserDefaults defaults;
    ui::MotionSettings motion;
    NotchReduceMotionWatch watch(defaults, motion, QStringLiteral("org.orvelle.test.NoSuchPortal"));
    // Checks that the optional is empty, not that it holds false.
    EXPECT_FALSE(watch.desktopReduceMotion());
    EXPECT_FALSE(notchReduceMotion());
    // No event loop runs here: the flag must follow within the setBoolean() call.
    defaults.setBoolean(NotchReduceMotionWatch::defaultsKey, true);
    EXPECT_TRUE(notchReduceMotion());
    defaults.setBoolean(NotchReduceMotionWatch::defaultsKey, false);
    EXPECT_FALSE(notchReduceMotion());
}

}  // namespace

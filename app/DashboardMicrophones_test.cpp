/*
 * Drives the dashboard against a test sound server with two added sources and follows a microphone
 * from the server to a row of the profile screen and, after a click, into the stored choice. Rows
 * are found by accessible name, which is what a screen reader is given. Each wait rebuilds the
 * profile before it looks, so what it finds reflects the list at that moment.
 */
#include "app/DashboardView.h"

#include "app/testsupport/ModelParts.h"
#include "core/Endpoints.h"
#include "settings/ProfileScreen.h"
#include "speech/audio/InputDeviceWatch.h"
#include "speech/audio/Microphones.h"
#include "speech/audio/testsupport/PulseTestServer.h"
#include "testing/EventLoop.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::testing;

namespace {

// Hidden widgets are passed over, so a row on a page that isn't showing doesn't match. Of several
// matches the first found wins; with none the result is null.
QWidget* rowNamed(QWidget* screen, const QString& name) {
    for (QWidget* w : screen->findChildren<QWidget*>())
        if (w->isVisible() && w->accessibleName() == name) return w;
    return nullptr;
}

// The profile lists the sound server's microphones through the application model's one list, and a
// click there chooses the one to record from.
TEST(DashboardMicrophones, TheProfileListsTheServersMicrophonesAndChoosesOne) {
    PulseTestServer pulse;
    ORV_REQUIRE_PULSE(pulse);
    // Described as plugged-in microphones: the list leaves virtual sources out.
    const QString usb = QStringLiteral("device.bus=usb device.class=sound");
    const auto first = pulse.addSine("profile_a", 48000, usb);
    const auto second = pulse.addSine("profile_b", 48000, usb, 880);
    ASSERT_TRUE(first && second);
    // Rows are told apart by name alone, so with equal names one row would pass for both.
    ASSERT_NE(first->name, second->name);

    ModelParts parts(speech::InputDeviceWatch::create(pulse.context(), pulse.reads()));
    parts.defaults.setString(Endpoints::controlPlaneOverrideKey, QStringLiteral("http://127.0.0.1:9"));
    AppModel model(parts.dependencies());
    EXPECT_EQ(&model.microphones(), &parts.microphones);
    parts.signIn(model);

    DashboardView dashboard(model, std::make_unique<DashboardModels>(model));
    dashboard.setAttribute(Qt::WA_DontShowOnScreen);
    dashboard.show();
    dashboard.setDestination(DashboardView::Destination::you);
    auto* profile = dashboard.profileScreen();
    auto listed = [&] {
        profile->rebuildNow();
        return rowNamed(profile, first->name) && rowNamed(profile, second->name);
    };
    ASSERT_TRUE(waitUntil(listed)) << first->name.toStdString();

    QWidget* row = rowNamed(profile, second->name);
    QTest::mouseClick(row, Qt::LeftButton);
    // What is stored is the source's uid, although the row was found by its name.
    EXPECT_EQ(parts.defaults.string(speech::Microphones::chosenKey), std::optional(second->uid));
    ASSERT_TRUE(waitUntil([&] {
        profile->rebuildNow();
        QWidget* chosen = rowNamed(profile, second->name);
        return chosen && chosen->accessibleDescription() == QStringLiteral("selected");
    }));
}

}  // namespace

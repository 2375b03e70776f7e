#include "onboarding/OnboardingView.h"

#include "core/UserDefaults.h"
#include "onboarding/SetupPage.h"
#include "onboarding/SetupPermissionsScreen.h"
#include "onboarding/SpokenLanguagesScreen.h"
#include "settingsmodels/SpokenLanguages.h"
#include "testing/ManualClock.h"
#include "testing/EventLoop.h"
#include "ui/TabStops.h"
#include "ui/TextButton.h"
#include "onboarding/testsupport/OnboardingFakes.h"
#include "ui/testsupport/Screens.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using Step = Onboarding::Step;

using orvelle::testing::continueOf;
using orvelle::testing::GrantedPermissions;
using NullHost = orvelle::testing::RecordingHost;

namespace {

// A page of the frame, for the steps a test does not look into.
QWidget* framePage(Step step, std::function<void()> next, std::function<void()> back) {
    return new SetupPage({.title = SetupTitle(QStringLiteral("Step %1").arg(int(step))),
                          .primary = QStringLiteral("Continue"),
                          .onPrimary = std::move(next),
                          .onBack = std::move(back)},
                         new QWidget);
}

}  // namespace

// The whole walk through the thirteen steps, with granted permissions, the languages step built on a
// real settings object, and pages of the frame for the steps this test does not look into.
TEST(OnboardingView, WalksAllThirteenStepsToTheEnd) {
    NullHost host;
    orvelle::testing::ManualClock clock;
    InMemoryUserDefaults defaults;
    settingsmodels::SpokenLanguages languages(defaults, clock, [] { return QStringList{"en_US"}; });
    GrantedPermissions permissions;
    SetupPermissionsModel permissionsModel(permissions, {}, clock);
    int finished = 0;
    Onboarding flow(host, clock, [&] { ++finished; });
    OnboardingView view(flow, [&](Step step, std::function<void()> next, std::function<void()> back) -> QWidget* {
        switch (step) {
        case Step::permissions: return new SetupPermissionsScreen(permissionsModel, next, back);
        case Step::languages: return new SpokenLanguagesScreen(languages, next, back);
        default: return framePage(step, next, back);
        }
    });
    view.resize(1000, 660);
    view.show();
    EXPECT_EQ(host.viewed, QList<telemetry::OnboardingStep>{Step::speak});
    for (int i = 0; i < Onboarding::stepCount; ++i) {
        QAbstractButton* next = continueOf(view.screen());
        ASSERT_NE(next, nullptr) << i;
        if (flow.step() == Step::permissions) {
            permissionsModel.refresh();
            orvelle::testing::renderAndSave(view, "onboarding-flow-permissions");
        }
        next->click();
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(host.completions, 1);
    EXPECT_EQ(host.seeds, 1);
    EXPECT_TRUE(languages.hasAsked());
    EXPECT_EQ(host.viewed.size(), 13);
}

// Each page, the first one too, comes with the keyboard on its first control (a named one, not the page
// itself), also after the previous page's control that had it went away with its page.
TEST(OnboardingView, EachPageStartsWithTheKeyboardOnItsFirstControl) {
    NullHost host;
    orvelle::testing::ManualClock clock;
    Onboarding flow(host, clock, [] {});
    OnboardingView view(flow, framePage);
    view.resize(1000, 660);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return view.isActiveWindow(); }));
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard";
        EXPECT_TRUE(view.screen()->isAncestorOf(focus)) << "the keyboard is not on the page's controls";
        EXPECT_EQ(focus, ui::firstTabStop(view.screen()));
        EXPECT_FALSE(focus->accessibleName().isEmpty()) << focus->metaObject()->className();
        QTest::keyClick(continueOf(view.screen()), Qt::Key_Space);
    }
}

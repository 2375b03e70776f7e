#include "onboarding/OnboardingView.h"

#include "core/UserDefaults.h"
#include "onboarding/SetupPage.h"
#include "onboarding/SetupPermissionsScreen.h"
#include "onboarding/SpokenLanguagesScreen.h"
#include "settingsmodels/SpokenLanguages.h"
#include "testing/ManualClock.h"
#include "ui/TextButton.h"
#include "onboarding/testsupport/OnboardingFakes.h"
#include "ui/testsupport/Screens.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using Step = Onboarding::Step;

using orvelle::testing::continueOf;
using orvelle::testing::GrantedPermissions;
using NullHost = orvelle::testing::RecordingHost;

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
        default:
            return new SetupPage({.title = SetupTitle(QStringLiteral("Step %1").arg(int(step))),
                                  .primary = QStringLiteral("Continue"),
                                  .onPrimary = next,
                                  .onBack = back},
                                 new QWidget);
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

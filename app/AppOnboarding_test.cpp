/*
 * Tests onboarding against a real application model built on fakes. One test clicks through the
 * steps of the widget on its own and checks what each leaves on the model; the other two go
 * through the main window, with and without the stored completion flag. Changes that arrive
 * through the event loop are awaited with `waitUntil`, and the fake clock is advanced by hand
 * where a step depends on time.
 */
#include "app/AppOnboarding.h"

#include "app/AppOnboardingHost.h"
#include "app/DashboardView.h"
#include "app/MainWindow.h"
#include "app/testsupport/ModelParts.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/SystemPermissions.h"
#include "onboarding/testsupport/OnboardingFakes.h"
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::testing;
using Step = onboarding::Onboarding::Step;

namespace {

// An application model on fakes that counts the desktop's grants.
struct OnboardingFixture : ::testing::Test, ModelParts {
    std::unique_ptr<AppModel> model;

    OnboardingFixture() {
        // Set before the model is built, so the model never sees the defaults without it. The
        // address is loopback, which keeps requests to it on this machine.
        defaults.setString(QStringLiteral("orvelle.controlplane.url"), QStringLiteral("http://127.0.0.1:9"));
        model = std::make_unique<AppModel>(dependencies());
    }
    // This name hides the inherited `signIn`, so the base call has to be qualified.
    void signIn() { ModelParts::signIn(*model); }
};

TEST_F(OnboardingFixture, TheWalkSteersTheShortcutAndStripAndEndsWithTheFacts) {
    signIn();
    int finished = 0;
    AppOnboarding onboarding(*model, [&] { ++finished; });
    // Qt still delivers show events and reports the widget as visible, but no window appears on
    // the desktop.
    onboarding.setAttribute(Qt::WA_DontShowOnScreen);
    onboarding.show();
    EXPECT_EQ(onboarding.flow().step(), Step::speak);

    // One click per step, so the last pass clicks the final step's button and ends the flow.
    for (int i = 0; i < onboarding::Onboarding::stepCount; ++i) {
        const Step step = onboarding.flow().step();
        SCOPED_TRACE(static_cast<int>(step));
        // Every step entered leaves its own allowances on the model.
        if (i > 0) {
            EXPECT_EQ(model->isNotchAvailable(), onboarding::Onboarding::notchAvailable(step));
            EXPECT_EQ(model->isHotKeyAvailable(), onboarding::Onboarding::hotKeyAvailable(step));
        }
        QAbstractButton* next = continueOf(onboarding.view()->screen());
        ASSERT_NE(next, nullptr);
        // Continue is not enabled at once here. Each poll moves the fake clock on 600 ms, so the
        // model's timed work can run without real waiting.
        if (step == Step::permissions) {
            ASSERT_TRUE(waitUntil([&] {
                clock.advance(std::chrono::milliseconds(600));
                return next->isEnabled();
            }));
        }
        next->click();
    }
    EXPECT_EQ(finished, 1);
    // The languages were seeded from the desktop before their step, and answered there.
    EXPECT_FALSE(model->spokenLanguages().picked().isEmpty());
    EXPECT_TRUE(model->spokenLanguages().hasAsked());
    EXPECT_TRUE(model->isHotKeyAvailable());

    const auto facts = onboarding.host().completionFacts();
    EXPECT_EQ(facts.userID, std::optional<QString>("user-1"));
    EXPECT_EQ(facts.permissionsGranted, 2);
    // The facts are read afresh on each call: dropping one of the two grants takes the count from
    // 2 to 1.
    grants.accessibility = false;
    EXPECT_EQ(onboarding.host().completionFacts().permissionsGranted, 1);
}

TEST_F(OnboardingFixture, TheMainWindowShowsOnboardingAfterSignInUntilItIsComplete) {
    MainWindow window(*model, telemetry);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // Signing in after the window is shown tests the switch to onboarding in a window already
    // open.
    signIn();
    ASSERT_TRUE(waitUntil([&] { return window.onboarding() != nullptr; }));
    EXPECT_TRUE(window.onboarding()->isVisible());
    EXPECT_EQ(window.dashboard(), nullptr);

    // Finishing directly skips the steps. The flag is expected as soon as the call returns, while
    // the change of screens is awaited.
    window.onboarding()->flow().finish();
    EXPECT_TRUE(defaults.boolean(QStringLiteral("mac.onboarding.complete")));
    ASSERT_TRUE(waitUntil([&] { return window.dashboard() != nullptr && window.dashboard()->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return window.onboarding() == nullptr; }));
}

TEST_F(OnboardingFixture, AnOnboardedUserGoesStraightToTheDashboard) {
    // The flag is stored before the window exists and before sign-in, as for a returning user.
    defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
    MainWindow window(*model, telemetry);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return window.dashboard() != nullptr; }));
    // Checked only once the dashboard exists, so a null here does not merely mean the window has
    // yet to react to the sign-in.
    EXPECT_EQ(window.onboarding(), nullptr);
}

}  // namespace

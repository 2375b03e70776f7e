/*
 * Tests the sign-in models with a real AuthStore over a fake repository, recording telemetry and
 * in-memory defaults; the page model needs only the clock. A request made through a model or the
 * store waits in the fake until the test answers or fails it, so the state in between can be
 * checked too. Time moves only when a test advances the manual clock, which makes countdowns and
 * click gaps exact.
 */
#include "identity/AuthFlowModel.h"
#include "identity/AuthPageModel.h"
#include "identity/CodeModel.h"
#include "identity/EmailModel.h"
#include "identity/SignInModel.h"

#include "core/UserDefaults.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "identity/testsupport/RecordingSignInTelemetry.h"
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::identity;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using signin::FlowScreen;

namespace {

const AuthUser ada{"user-1", "ada@example.com", std::nullopt, std::nullopt, false};

struct ModelFixture : ::testing::Test {
    ManualClock clock;
    FakeAuthRepository repo;
    RecordingSignInTelemetry telemetry;
    InMemoryUserDefaults storeDefaults;
    // Declared last because it is built from the members above, which must exist before it and be
    // destroyed after it.
    AuthStore store{repo, false, nullptr, storeDefaults, {}, clock};

    // Leaves the store with a code pending for this address, the starting point for the code
    // screen. It bypasses EmailModel, so no telemetry from that model is involved.
    void pendingCode() {
        store.requestEmailCode("ada@example.com");
        repo.codeStarts.answer(QStringLiteral("v-1"));
    }
};

}  // namespace

TEST_F(ModelFixture, CodeIsFilteredSubmittedAtSixDigitsAndResentAfterTheCountdown) {
    pendingCode();
    CodeModel code(store, telemetry, "ada@example.com", clock);
    code.codeChanged("abc");
    EXPECT_EQ(code.code(), "");
    code.codeChanged("12");
    // Two digits are too few to submit.
    EXPECT_EQ(repo.codeCompletions.count, 0);
    code.codeChanged("12-34 56 78");  // a paste with separators and more digits
    EXPECT_EQ(code.code(), "123456");
    ASSERT_EQ(repo.codeCompletions.count, 1);
    EXPECT_EQ(repo.lastCode, "123456");

    // Six digits while the store works: no second submit, Continue disabled.
    code.codeChanged("123457");
    EXPECT_EQ(repo.codeCompletions.count, 1);
    EXPECT_FALSE(code.canContinue());
    repo.codeCompletions.fail(AuthError::unauthorized());
    EXPECT_TRUE(code.canContinue());
    // Cut to six digits this is 123457, the same text that was held back above while the store was
    // working. It is submitted now because the failure left the store idle.
    code.codeChanged("1234578");  // a seventh digit after a wrong code: the first six go again
    EXPECT_EQ(repo.codeCompletions.count, 2);

    EXPECT_EQ(code.secondsUntilResend(), 30);
    clock.advance(29s);
    EXPECT_EQ(code.secondsUntilResend(), 1);
    // 34 seconds have now passed since the start, beyond the 30 of the countdown, so this also
    // checks that the value stops at 0 and does not go negative.
    clock.advance(5s);
    EXPECT_EQ(code.secondsUntilResend(), 0);
    code.resend();
    EXPECT_EQ(code.code(), "");
    EXPECT_EQ(code.secondsUntilResend(), 30);
    EXPECT_EQ(repo.codeStarts.count, 2);
    EXPECT_EQ(repo.lastEmail, "ada@example.com");
    // This call comes while the new countdown still stands at 30 and the previous request is
    // unanswered; it is reported all the same, with the next number.
    code.resend();
    EXPECT_EQ(telemetry.events.filter("codeResent"), (QStringList{"codeResent 1", "codeResent 2"}));
}

TEST_F(ModelFixture, EmailIsSentTrimmedAndACodeRequestIsReportedOnlyOnSuccess) {
    EmailModel email(store, telemetry);
    // An address with nothing after the @ makes no request.
    email.setEmail("ada@");
    email.send();
    EXPECT_EQ(repo.codeStarts.count, 0);
    email.setEmail("  ada@example.com\t");
    email.send();
    ASSERT_EQ(repo.codeStarts.count, 1);
    EXPECT_EQ(repo.lastEmail, "ada@example.com");
    EXPECT_EQ(email.email(), "  ada@example.com\t") << "the field keeps what was typed";
    EXPECT_FALSE(email.canSend()) << "not while sending";
    repo.codeStarts.fail(AuthError::offline());
    EXPECT_TRUE(telemetry.events.filter("codeRequested").isEmpty());
    // The retry uses the text still in the field. Two requests went out, but only the answered one
    // adds a codeRequested event.
    email.send();
    repo.codeStarts.answer(QStringLiteral("v-2"));
    EXPECT_EQ(telemetry.events.filter("codeRequested").size(), 1);
}

TEST_F(ModelFixture, ChoiceStartsSignInsAndReportsThem) {
    int chosenEmail = 0;
    SignInModel choice(store, telemetry, [&] { ++chosenEmail; });
    choice.choose(SocialProvider::google);
    EXPECT_EQ(choice.pressed(), SocialProvider::google);
    EXPECT_TRUE(store.isWorking());
    EXPECT_EQ(telemetry.pending, AuthMethod::google);
    // Ends the provider request, so the e-mail choice below starts after a cancelled attempt.
    repo.socials.fail(AuthError::cancelled());
    EXPECT_EQ(choice.pressed(), SocialProvider::google) << "kept after a cancel";
    choice.chooseEmail();
    EXPECT_EQ(chosenEmail, 1);
    EXPECT_EQ(telemetry.events.filter("signupStarted"), (QStringList{"signupStarted google", "signupStarted email"}));

    // The handler is a lambda that collects addresses, so no browser opens during the test.
    QList<QUrl> opened;
    choice.openLegalLink(SignInModel::legalTermsURL(), [&](const QUrl& u) { opened << u; });
    EXPECT_EQ(telemetry.events.last(), "legalLinkClicked /terms.html");
    EXPECT_EQ(opened, QList<QUrl>{SignInModel::legalTermsURL()});
    EXPECT_EQ(SignInModel::legalPrivacyURL().scheme(), "https");
}

TEST(AuthPageModel, FiveQuickClicksOpenTheBackendChooser) {
    ManualClock clock;
    AuthPageModel page(clock);
    for (int i = 0; i < 5; ++i) {
        // Five clicks 900 ms apart span 3.6 s, longer than the 1.5 s pause that breaks the series
        // below, so the limit applies to the gap between clicks and not to the whole series.
        clock.advance(900ms);
        page.countBackendClick();
    }
    EXPECT_TRUE(page.isChoosingBackend());
    page.closeBackendChooser();
    page.countBackendClick();
    EXPECT_EQ(page.clicks(), 1) << "the series starts again after opening";

    AuthPageModel slow(clock);
    for (int i = 0; i < 4; ++i) slow.countBackendClick();
    // The four clicks before this share one instant. The fifth comes too late to complete them and
    // counts as the first of a new series.
    clock.advance(1500ms);
    slow.countBackendClick();
    EXPECT_FALSE(slow.isChoosingBackend());
    EXPECT_EQ(slow.clicks(), 1);
}

TEST_F(ModelFixture, FlowFollowsTheStoreAndSwitchesTheSession) {
    // The setup start is remembered for the whole process, so an earlier test could otherwise use
    // up the single event expected at the end.
    AuthFlowModel::resetSetupStartForTests();
    InMemoryUserDefaults defaults;
    RecordingFlowHost host;
    AuthFlowModel flow(store, defaults, telemetry, host);
    flow.appear();
    // The host hears of the signed-out state at once, while the restore is still unanswered and
    // the splash is showing.
    EXPECT_EQ(host.sessions, std::vector<bool>{false});
    EXPECT_EQ(flow.screen(), FlowScreen::splash);
    repo.restores.answer(std::optional<AuthUser>());
    EXPECT_EQ(flow.screen(), FlowScreen::choice);
    EXPECT_EQ(host.sessions, std::vector<bool>{false}) << "no user before and none after";

    flow.chooseEmail();
    EXPECT_EQ(flow.screen(), FlowScreen::email);
    // The request goes straight to the store; the flow moves to the code screen by following the
    // store's state.
    pendingCode();
    EXPECT_EQ(flow.screen(), FlowScreen::code);
    // Going back drops the pending code in the store. If it stayed, the next e-mail choice could
    // land on the code screen again.
    flow.back();
    EXPECT_FALSE(store.pendingEmailCode());
    flow.chooseEmail();
    EXPECT_EQ(flow.screen(), FlowScreen::email) << "an abandoned code does not come back";

    // Working or failed keeps the screen and switches nothing.
    store.requestEmailCode("ada@example.com");
    repo.codeStarts.fail(AuthError::offline());
    EXPECT_EQ(flow.screen(), FlowScreen::email);
    pendingCode();
    store.verifyEmailCode("123456");
    repo.codeCompletions.answer(orvelle::identity::SignInOutcome::signedIn(ada));
    EXPECT_EQ(host.sessions, (std::vector<bool>{false, true}));
    EXPECT_EQ(flow.screen(), FlowScreen::onboarding);
    flow.screenAppeared(FlowScreen::onboarding);
    flow.onboardingFinished();
    EXPECT_TRUE(defaults.boolean("mac.onboarding.complete"));
    EXPECT_EQ(flow.screen(), FlowScreen::dashboard);
    flow.screenAppeared(FlowScreen::dashboard);
    EXPECT_EQ(host.attached, 1);

    // The session is lost: switched off, and the next sign-in starts on the choice.
    store.signOut();
    // The test plays the part of the view here and reports that the dashboard has gone, which is
    // what detaches the host.
    flow.screenDisappeared(FlowScreen::dashboard);
    EXPECT_EQ(host.detached, 1);
    EXPECT_EQ(host.sessions, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(flow.screen(), FlowScreen::choice);

    // Onboarding shown again in this process sends the setup fact no second time.
    defaults.remove("mac.onboarding.complete");
    // Called directly, without another sign-in, to raise the same notice a second time.
    flow.screenAppeared(FlowScreen::onboarding);
    EXPECT_EQ(telemetry.events.filter("setupStarted").size(), 1);
}

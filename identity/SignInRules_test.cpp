/*
 * Checks the sign-in rules as tables of inputs and expected results, with no widgets, clock or
 * store. Most cases sit on a boundary: a floor that just applies, a pause of exactly one second, a
 * flag that must lose to an earlier one. Each test stands alone, and the loops print the failing
 * input, so a broken row can be told from its neighbours.
 */
#include "identity/SignInRules.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::identity;
using namespace orvelle::identity::signin;
using namespace std::chrono_literals;

TEST(SignInRules, AddressTrimmingAndSending) {
    // The ideographic space and the no-break space are both space separators, so they go along
    // with the plain space and the tab.
    EXPECT_EQ(trimmedAddress(QStringLiteral(" \t\u3000ada@example.com\u00A0 ")), "ada@example.com");
    EXPECT_EQ(trimmedAddress("ada@example.com\n"), "ada@example.com\n");
    struct Case { const char* text; bool sendable; };
    // " ada@ " is refused only because the trim runs first and leaves the "@" last. "ada@\n"
    // passes because the line break is kept and stands after the "@". An inner space passes too:
    // the rule looks at nothing but the "@".
    for (Case c : {Case{"", false}, {"@", false}, {"ada@", false}, {" ada@ ", false}, {"ada@example.com", true},
                   {"@example", true}, {"ada lovelace@example.com", true}, {"  ada@example.com\t", true},
                   {"ada@\n", true}}) {
        EXPECT_EQ(canSend(QString::fromUtf8(c.text), false), c.sendable) << c.text;
    }
    EXPECT_FALSE(canSend("ada@example.com", true));
}

TEST(SignInRules, CodeKeepsSixDecimalDigitsAsAscii) {
    struct Case { QString typed; QString code; };
    // "½" is a number but no decimal digit, and "五" counts as a letter, so both drop out. U+1D7CF,
    // a bold 1, takes two QChars: read one QChar at a time it would be lost and the code would be
    // "2".
    for (const Case& c : {Case{"12-34 56 78", "123456"}, {"abc", ""}, {QStringLiteral("١٢٣"), "123"},
                          {QStringLiteral("５½五7"), "57"}, {QStringLiteral("\U0001D7CF2"), "12"}, {"1234567", "123456"}}) {
        EXPECT_EQ(codeDigits(c.typed), c.code) << c.typed.toStdString();
    }
    EXPECT_EQ(codeAccessibilityValue(""), "Empty");
    EXPECT_EQ(codeAccessibilityValue("123"), "1 2 3");
    EXPECT_EQ(resendCountdownText(30), "Resend in 0:30");
    EXPECT_EQ(resendCountdownText(9), "Resend in 0:09");
}

TEST(SignInRules, StagingTagFloors) {
    // At 28 the products are 8.4, 4.48 and 1.68, each under its floor; at 100 each is above it.
    const auto at28 = stagingTag(28);
    EXPECT_DOUBLE_EQ(at28.fontSize, 9);
    EXPECT_DOUBLE_EQ(at28.sidePadding, 5);
    EXPECT_DOUBLE_EQ(at28.verticalPadding, 2);
    EXPECT_NEAR(wordmarkImageWidth(28), 125.3, 1e-9);
    EXPECT_DOUBLE_EQ(wordmarkSpacing(28), 7);
    const auto at100 = stagingTag(100);
    EXPECT_DOUBLE_EQ(at100.fontSize, 30);
    EXPECT_DOUBLE_EQ(at100.sidePadding, 16);
    EXPECT_DOUBLE_EQ(at100.verticalPadding, 6);
}

TEST(SignInRules, ChoiceButtonsAndStatus) {
    const auto apple = SocialProvider::apple, google = SocialProvider::google;
    EXPECT_EQ(choiceButtonLook(apple, apple, true), (ChoiceButtonLook{true, 1.0}));
    EXPECT_EQ(choiceButtonLook(google, apple, true), (ChoiceButtonLook{false, 0.5}));
    EXPECT_EQ(choiceButtonLook(std::nullopt, apple, true), (ChoiceButtonLook{false, 0.5}));
    // Work with no provider pressed dims the provider buttons as well, and none is busy.
    EXPECT_EQ(choiceButtonLook(apple, std::nullopt, true), (ChoiceButtonLook{false, 0.5}));
    // A provider still remembered after the work ended changes nothing.
    EXPECT_EQ(choiceButtonLook(apple, apple, false), (ChoiceButtonLook{false, 1.0}));
    EXPECT_EQ(choiceStatus(true, false, apple), ChoiceStatus::failed);
    EXPECT_EQ(choiceStatus(false, true, apple), ChoiceStatus::waitingForBrowser);
    EXPECT_EQ(choiceStatus(false, true, std::nullopt), ChoiceStatus::idle);
}

TEST(SignInRules, FlowScreenSelection) {
    // Flags of lower rank are left set in several rows, so a changed order of the checks shows up
    // here.
    EXPECT_EQ(flowScreen(true, true, true, true, true), FlowScreen::splash);
    EXPECT_EQ(flowScreen(false, true, false, true, true), FlowScreen::onboarding);
    EXPECT_EQ(flowScreen(false, true, true, false, false), FlowScreen::dashboard);
    EXPECT_EQ(flowScreen(false, false, true, true, true), FlowScreen::code);
    EXPECT_EQ(flowScreen(false, false, true, true, false), FlowScreen::email);
    EXPECT_EQ(flowScreen(false, false, true, false, true), FlowScreen::choice) << "the choice wins over a pending code";
}

TEST(SignInRules, BackendClickSeries) {
    // The start is arbitrary: only the difference between two instants counts.
    const Instant t0{std::chrono::seconds(100)};
    EXPECT_EQ(backendClickCount(0, std::nullopt, t0), 1);
    EXPECT_EQ(backendClickCount(3, t0, t0 + 1s), 4) << "exactly one second still continues";
    // Half a second too late, the fifth click counts as 1 and stays short of backendClicksToOpen.
    EXPECT_EQ(backendClickCount(4, t0, t0 + 1500ms), 1);
}

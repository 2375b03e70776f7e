/*
 * Checks the step's wording and key rules by themselves, then the screen with a real key. In the
 * second test a press goes through the X server, raw input, the modifier watch and PushToTalk
 * before it reaches the screen, so its effects come later and have to be waited for. The test
 * expects the step to pass with no press callback run, and hiding to lift the suspension. It skips
 * itself without an X server and ends with a fresh screen for another shortcut.
 */
#include "onboarding/ShortcutKeyScreen.h"

#include "core/Clock.h"
#include "core/UserDefaults.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11ModifierWatch.h"
#include "input/desktop/X11RawInput.h"
#include "input/shortcut/PushToTalk.h"
#include "input/testsupport/UserKeyboard.h"
#include "onboarding/ShortcutKeyRules.h"
#include "testing/EventLoop.h"
#include "ui/testsupport/Screens.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using namespace std::chrono_literals;
using K = input::ShortcutModifierKey;

TEST(ShortcutKeyScreen, TextsFollowTheShortcut) {
    const auto fn = ShortcutKeyRules::title(input::DictationShortcut::fn);
    EXPECT_EQ(fn.text, "Press and hold Right Ctrl key to switch to Orvelle");
    // Cutting the text by the bold range must give exactly the spoken name, which catches a start
    // or length that is off by one.
    EXPECT_EQ(fn.text.mid(fn.boldStart, fn.boldLength), "Right Ctrl");
    const auto two = ShortcutKeyRules::title(input::DictationShortcut::fnOption);
    EXPECT_EQ(two.text, "Press and hold Right Ctrl + Alt keys to switch to Orvelle");
    EXPECT_EQ(two.text.mid(two.boldStart, two.boldLength), "Right Ctrl + Alt");
    EXPECT_EQ(ShortcutKeyRules::hint(input::DictationShortcut::fn), "You can change this key anytime in Profile.");
    EXPECT_EQ(ShortcutKeyRules::hint(input::DictationShortcut::controlOptionCommand), "You can change these keys anytime in Profile.");
    EXPECT_EQ(ShortcutKeyRules::banner(input::DictationShortcut::fn, false), "Try it now. An orange border means Orvelle is active.");
    EXPECT_EQ(ShortcutKeyRules::banner(input::DictationShortcut::fn, true), "Excellent, the key is functioning properly");
    EXPECT_EQ(ShortcutKeyRules::banner(input::DictationShortcut::fnOption, true), "Excellent, the keys are functioning properly");

    struct Case {
        input::DictationShortcut shortcut;
        input::ShortcutKeySet down;
        bool all;
    };
    // The second row holds as many keys as fn needs, one, but the wrong one, so comparing plain
    // counts would not be enough.
    for (const Case& c : QList<Case>{{input::DictationShortcut::fn, {K::fn}, true},
                                     {input::DictationShortcut::fn, {K::option}, false},
                                     {input::DictationShortcut::fn, {K::fn, K::command}, true},  // extra keys still count
                                     {input::DictationShortcut::fnOption, {K::fn}, false},
                                     {input::DictationShortcut::fnOption, {K::fn, K::option}, true},
                                     {input::DictationShortcut::controlOptionCommand, {K::control, K::option}, false}})
        EXPECT_EQ(ShortcutKeyRules::allKeysDown(c.shortcut, c.down), c.all);
}

// The real watch under the test session's X server: Right Control (fn here) pressed through XTest lights
// the cap and passes the test while no dictation starts.
TEST(ShortcutKeyScreen, HoldingTheRealKeyPassesTheTestWithoutDictating) {
    // Each object below is handed to the next one, so the order of declaration matters: they are
    // destroyed in reverse, the users before what they use.
    input::X11Connection x;
    if (!x.isOpen()) GTEST_SKIP() << "no X server";
    input::X11RawInput raw(x);
    ASSERT_TRUE(raw.isWatching());
    input::X11ModifierWatch watch(raw);
    SystemClock clock;
    InMemoryUserDefaults defaults;
    int presses = 0;
    input::PushToTalk ptt({.onPress = [&] { ++presses; }, .onRelease = [](std::optional<double>) {}, .onLock = [] {}}, watch,
                          clock, defaults, [](input::ShortcutTelemetryKey, bool) {});
    ptt.start();
    // Nothing is stored in the new defaults, so the shortcut must be fn, the one that Control_R
    // presses below.
    ASSERT_EQ(ptt.shortcut(), input::DictationShortcut::fn);

    int next = 0;
    {
        ShortcutKeyScreen screen(ptt, [&] { ++next; }, [] {});
        screen.show();
        // show() runs showEvent before it returns, so the suspension can be checked without
        // waiting.
        EXPECT_TRUE(ptt.isSuspended());
        orvelle::testing::renderAndSave(screen, "onboarding-shortcut-waiting");
        EXPECT_FALSE(screen.hasWorked());

        orvelle::testing::UserKeyboard user;
        ASSERT_TRUE(user.isOpen());
        user.down("Control_R");
        // The press travels through the X server, so the event loop has to run until it arrives,
        // for at most 5 s.
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return screen.hasWorked(); }, 5s));
        orvelle::testing::renderAndSave(screen, "onboarding-shortcut-held");
        user.up("Control_R");
        // Waits for the release to arrive as well; only then do the next checks show that the pass
        // outlasts the held key.
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return ptt.keysDown().empty(); }, 5s));
        EXPECT_TRUE(screen.hasWorked());
        EXPECT_EQ(screen.bannerText(), "Excellent, the key is functioning properly");
        // Checked after a full press and release, so a dictation started at any point of the hold
        // would have been counted.
        EXPECT_EQ(presses, 0);
        screen.hide();
        EXPECT_FALSE(ptt.isSuspended());
    }
    defaults.setString(input::DictationShortcuts::defaultsKey, "control_option_command");
    ptt.setShortcut(input::DictationShortcut::controlOptionCommand);
    // A new screen starts with hasWorked_ false, so the earlier pass does not carry over, and with
    // no key held the banner asks the user to try.
    ShortcutKeyScreen three(ptt, [] {}, [] {});
    orvelle::testing::renderAndSave(three, "onboarding-shortcut-three-keys");
    EXPECT_EQ(three.bannerText(), "Try it now. An orange border means Orvelle is active.");
}

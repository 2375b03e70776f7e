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
using namespace std::chrono_literals;
using K = ShortcutModifierKey;

TEST(ShortcutKeyScreen, TextsFollowTheShortcut) {
    const auto fn = ShortcutKeyRules::title(DictationShortcut::fn);
    EXPECT_EQ(fn.text, "Press and hold fn key to switch to Orvelle");
    EXPECT_EQ(fn.text.mid(fn.boldStart, fn.boldLength), "fn");
    const auto two = ShortcutKeyRules::title(DictationShortcut::fnOption);
    EXPECT_EQ(two.text, "Press and hold fn + option keys to switch to Orvelle");
    EXPECT_EQ(two.text.mid(two.boldStart, two.boldLength), "fn + option");
    EXPECT_EQ(ShortcutKeyRules::hint(DictationShortcut::fn), "You can change this key anytime in Profile.");
    EXPECT_EQ(ShortcutKeyRules::hint(DictationShortcut::controlOptionCommand), "You can change these keys anytime in Profile.");
    EXPECT_EQ(ShortcutKeyRules::banner(DictationShortcut::fn, false), "Try it now. An orange border means Orvelle is active.");
    EXPECT_EQ(ShortcutKeyRules::banner(DictationShortcut::fn, true), "Excellent, the key is functioning properly");
    EXPECT_EQ(ShortcutKeyRules::banner(DictationShortcut::fnOption, true), "Excellent, the keys are functioning properly");

    struct Case {
        DictationShortcut shortcut;
        ShortcutKeySet down;
        bool all;
    };
    for (const Case& c : QList<Case>{{DictationShortcut::fn, {K::fn}, true},
                                     {DictationShortcut::fn, {K::option}, false},
                                     {DictationShortcut::fn, {K::fn, K::command}, true},  // extra keys still count
                                     {DictationShortcut::fnOption, {K::fn}, false},
                                     {DictationShortcut::fnOption, {K::fn, K::option}, true},
                                     {DictationShortcut::controlOptionCommand, {K::control, K::option}, false}})
        EXPECT_EQ(ShortcutKeyRules::allKeysDown(c.shortcut, c.down), c.all);
}

// The real watch under the test session's X server: Right Control (fn here) pressed through XTest lights
// the cap and passes the test while no dictation starts.
TEST(ShortcutKeyScreen, HoldingTheRealKeyPassesTheTestWithoutDictating) {
    X11Connection x;
    if (!x.isOpen()) GTEST_SKIP() << "no X server";
    X11RawInput raw(x);
    ASSERT_TRUE(raw.isWatching());
    X11ModifierWatch watch(raw);
    SystemClock clock;
    InMemoryUserDefaults defaults;
    int presses = 0;
    PushToTalk ptt({[&] { ++presses; }, [](std::optional<double>) {}, [] {}}, watch, clock, defaults);
    ptt.start();
    ASSERT_EQ(ptt.shortcut(), DictationShortcut::fn);

    int next = 0;
    {
        ShortcutKeyScreen screen(ptt, [&] { ++next; }, [] {});
        screen.show();
        EXPECT_TRUE(ptt.isSuspended());
        orvelle::testing::renderAndSave(screen, "onboarding-shortcut-waiting");
        EXPECT_FALSE(screen.hasWorked());

        orvelle::testing::UserKeyboard user;
        ASSERT_TRUE(user.isOpen());
        user.down("Control_R");
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return screen.hasWorked(); }, 5s));
        orvelle::testing::renderAndSave(screen, "onboarding-shortcut-held");
        user.up("Control_R");
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return ptt.keysDown().empty(); }, 5s));
        EXPECT_TRUE(screen.hasWorked());
        EXPECT_EQ(screen.bannerText(), "Excellent, the key is functioning properly");
        EXPECT_EQ(presses, 0);
        screen.hide();
        EXPECT_FALSE(ptt.isSuspended());
    }
    defaults.setString(DictationShortcuts::defaultsKey, "control_option_command");
    ptt.setShortcut(DictationShortcut::controlOptionCommand);
    ShortcutKeyScreen three(ptt, [] {}, [] {});
    orvelle::testing::renderAndSave(three, "onboarding-shortcut-three-keys");
    EXPECT_EQ(three.bannerText(), "Try it now. An orange border means Orvelle is active.");
}

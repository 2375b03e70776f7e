/*
 * Drives the gesture state machine with scripted key states and made-up times, so no test waits on
 * a real clock. Each step overwrites the full key state, as the owner would, and then checks the
 * returned action. The tests go on to check the phase or the released length, because several
 * different phases answer with no action. expire is called by hand in place of a timer.
 */
#include "input/shortcut/ShortcutHold.h"

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using K = ShortcutModifierKey;
using A = ShortcutHold::Action;
using H = ShortcutHold;

struct Step {
    double at;
    ShortcutKeySet keys;
    bool shift;
    A expected;
};

// Feeds a sequence of modifier states and checks the action of each.
void run(H& hold, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        hold.modifiersDown = s.keys;
        hold.shiftDown = s.shift;
        EXPECT_EQ(hold.advance(s.at), s.expected) << "at " << s.at;
    }
}

TEST(ShortcutHold, TypicalSequences) {
    H hold(DictationShortcut::fn);
    // Held for 12.5 - 10.0 = 2.5 s, well over the 0.3 s tap limit, so key-up releases at once.
    run(hold, {{10.0, {K::fn}, false, A::press}, {12.5, {}, false, A::release}});
    EXPECT_EQ(hold.releasedHeldFor, 2.5);
    EXPECT_EQ(hold.phase, H::Phase{H::Idle{}});

    H dbl(DictationShortcut::fn);
    // The 0.2 s tap opens a window until 10.6, and 10.45 falls inside it. Key-up at 10.5 arms the
    // lock, the press at 20.0 ends it, and key-up at 20.1 brings the phase back to idle.
    run(dbl, {{10.0, {K::fn}, false, A::press},
              {10.2, {}, false, A::none},
              {10.45, {K::fn}, false, A::doublePress},
              {10.5, {}, false, A::none},
              {20.0, {K::fn}, false, A::release},
              {20.1, {}, false, A::none}});
    EXPECT_FALSE(dbl.releasedHeldFor);
    EXPECT_EQ(dbl.phase, H::Phase{H::Idle{}});

    H tap(DictationShortcut::fn);
    run(tap, {{10.0, {K::fn}, false, A::press}, {10.1, {}, false, A::none}});
    // The window ends at 10.1 + 0.4 = 10.5, so a timer firing at 10.49 is early and must change
    // nothing.
    EXPECT_EQ(tap.expire(10.49), A::none);
    EXPECT_EQ(tap.expire(10.5), A::release);
    EXPECT_NEAR(*tap.releasedHeldFor, 0.1, 1e-9);
}

TEST(ShortcutHold, PressNeedsExactlyTheKeysWithoutShift) {
    H hold(DictationShortcut::fnOption);
    // Option alone is incomplete and shift blocks the full pair, so the press comes when shift
    // goes up at 3. Once held, extra control and shift don't matter; losing fn at 4.5, after 1.5
    // s, releases.
    run(hold, {{1, {K::option}, false, A::none},
               {2, {K::option, K::fn}, true, A::none},
               {3, {K::option, K::fn}, false, A::press},
               {4, {K::option, K::fn, K::control}, true, A::none},
               {4.5, {K::option, K::control}, true, A::release}});

    H ctrlFirst(DictationShortcut::fn);
    // With control already down, adding fn never matches exactly, so nothing starts.
    run(ctrlFirst, {{1, {K::control}, false, A::none}, {2, {K::control, K::fn}, false, A::none}});
}

TEST(ShortcutHold, TapLimitAndWindowBoundaries) {
    H tap(DictationShortcut::fn);
    // Starting at 0.0 keeps the subtraction exact, so dt equals tapLimit itself and tests the
    // inclusive comparison.
    run(tap, {{0.0, {K::fn}, false, A::press}, {0.3, {}, false, A::none}});
    EXPECT_TRUE(std::holds_alternative<H::AwaitingSecondPress>(tap.phase)) << "exactly 0.3 s is still a tap";

    H longer(DictationShortcut::fn);
    run(longer, {{0.0, {K::fn}, false, A::press}, {0.31, {}, false, A::release}});
    EXPECT_NEAR(*longer.releasedHeldFor, 0.31, 1e-9);

    // A second press at exactly `until` is too late: the tap is released and the press starts nothing.
    H late(DictationShortcut::fn);
    run(late, {{10.0, {K::fn}, false, A::press}, {10.1, {}, false, A::none}, {10.5, {K::fn}, false, A::release}});
    EXPECT_EQ(late.phase, H::Phase{H::AwaitingKeysUp{}});
    run(late, {{10.6, {K::fn}, false, A::none}, {10.7, {}, false, A::none}, {11, {K::fn}, false, A::press}});

    // fn+control in the window is all down but not exact; after expiry, letting control go presses.
    H extra(DictationShortcut::fn);
    run(extra, {{0, {K::fn}, false, A::press}, {0.1, {}, false, A::none}, {0.2, {K::fn, K::control}, false, A::none}});
    // advance at 0.5 with these keys would wait for keys up instead; only expire goes straight to
    // idle.
    EXPECT_EQ(extra.expire(0.5), A::release);
    EXPECT_EQ(extra.phase, H::Phase{H::Idle{}}) << "expiry goes idle even with keys down";
    run(extra, {{0.6, {K::fn}, false, A::press}});
}

TEST(ShortcutHold, LockIgnoresShiftedPressAndRepeatsAreIdempotent) {
    H hold(DictationShortcut::fn);
    // The repeated states at 0.2 and 0.3 must not count as new presses or releases. The shifted
    // press at 1 isn't exact, so the lock stays armed.
    run(hold, {{0, {K::fn}, false, A::press}, {0.1, {}, false, A::none}, {0.2, {K::fn}, false, A::doublePress},
               {0.2, {K::fn}, false, A::none}, {0.3, {}, false, A::none}, {0.3, {}, false, A::none},
               {1, {K::fn}, true, A::none}});
    EXPECT_EQ(hold.phase, H::Phase{H::Locked{true}});
    // The repeat at 2 meets keys still down after the release, so it can't start a new hold.
    run(hold, {{1.1, {}, false, A::none}, {2, {K::fn}, false, A::release}, {2, {K::fn}, false, A::none}});
}

TEST(ShortcutHold, ResetAndAbandon) {
    H locked(DictationShortcut::fn);
    run(locked, {{0, {K::fn}, false, A::press}, {0.1, {}, false, A::none}, {0.2, {K::fn}, false, A::doublePress}});
    EXPECT_TRUE(locked.reset());
    // Whole-value equality also proves that the keys left down by run were cleared.
    EXPECT_EQ(locked, H(DictationShortcut::fn));
    EXPECT_FALSE(locked.reset());

    H held(DictationShortcut::fn);
    run(held, {{0, {K::fn}, false, A::press}});
    held.abandon();
    EXPECT_EQ(held.phase, H::Phase{H::AwaitingKeysUp{}});
    run(held, {{1, {}, false, A::none}, {2, {K::fn}, false, A::press}});

    H keysGone(DictationShortcut::fnOption);
    run(keysGone, {{0, {K::fn, K::option}, false, A::press}});
    // Changed without calling advance, so abandon meets a held phase whose keys are no longer all
    // down and can skip the wait for keys up.
    keysGone.modifiersDown = {K::fn};
    keysGone.abandon();
    EXPECT_EQ(keysGone.phase, H::Phase{H::Idle{}});
}

}  // namespace
}  // namespace orvelle::input

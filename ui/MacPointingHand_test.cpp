#include "ui/MacPointingHand.h"

#include "ui/testsupport/RecordingCursorStack.h"

#include <gtest/gtest.h>

using namespace orvelle;
using orvelle::testing::RecordingCursorStack;

TEST(MacPointingHand, PushesOnEnterAndPopsOnceOnLeave) {
    RecordingCursorStack stack;
    QObject view;
    MacPointingHand hand(&view, stack, true);
    hand.hoverChanged(true);
    hand.hoverChanged(true);  // a repeated report changes nothing
    EXPECT_TRUE(hand.isPushed());
    hand.hoverChanged(false);
    hand.hoverChanged(false);
    EXPECT_EQ(stack.calls, QStringList({"push", "pop"}));
    EXPECT_EQ(stack.depth, 0);
}

TEST(MacPointingHand, DisabledViewNeverPushes) {
    RecordingCursorStack stack;
    QObject view;
    MacPointingHand hand(&view, stack, false);
    hand.hoverChanged(true);
    hand.hoverChanged(false);
    EXPECT_TRUE(stack.calls.isEmpty());
}

TEST(MacPointingHand, DisablingUnderPointerPopsAndEnablingWaitsForNextHoverChange) {
    RecordingCursorStack stack;
    QObject view;
    MacPointingHand hand(&view, stack, true);
    hand.hoverChanged(true);
    hand.setEnabled(false);
    EXPECT_FALSE(hand.isPushed());
    EXPECT_EQ(stack.depth, 0);
    hand.setEnabled(true);
    EXPECT_FALSE(hand.isPushed()) << "enabling alone does not bring the hand back";
    hand.hoverChanged(true);
    EXPECT_TRUE(hand.isPushed());
    EXPECT_EQ(stack.calls, QStringList({"push", "pop", "push"}));
}

TEST(MacPointingHand, LeavingTheWindowOrGoingAwayPopsExactlyOnce) {
    RecordingCursorStack stack;
    QObject view;
    {
        MacPointingHand hand(&view, stack, true);
        hand.hoverChanged(true);
        hand.leftWindow();
        hand.leftWindow();
        hand.hoverChanged(true);
    }  // destroyed while pushed
    EXPECT_EQ(stack.calls, QStringList({"push", "pop", "push", "pop"}));
    EXPECT_EQ(stack.popsWithoutPush, 0);
}

TEST(MacPointingHand, MovingStraightFromOneViewToAnotherStaysBalanced) {
    RecordingCursorStack stack;
    QObject a, b;
    MacPointingHand handA(&a, stack, true), handB(&b, stack, true);
    handA.hoverChanged(true);
    handA.hoverChanged(false);
    handB.hoverChanged(true);
    EXPECT_EQ(stack.depth, 1);
    handB.hoverChanged(false);
    EXPECT_EQ(stack.calls, QStringList({"push", "pop", "push", "pop"}));
    EXPECT_EQ(stack.depth, 0);
    EXPECT_EQ(stack.popsWithoutPush, 0);
}

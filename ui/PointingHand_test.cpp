/*
 * Drives PointingHand by direct calls rather than real events and checks the exact order of pushes
 * and pops that a recording stack sees. The early cases use one hand, then two hands share a
 * stack, and the last gives no stack, so that each push has to find one through the view's
 * parents.
 */
#include "ui/PointingHand.h"

#include "ui/testsupport/RecordingCursorStack.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using orvelle::testing::RecordingCursorStack;

TEST(PointingHand, PushesOnEnterAndPopsOnceOnLeave) {
    RecordingCursorStack stack;
    QObject view;
    PointingHand hand(&view, &stack, true);
    hand.hoverChanged(true);
    hand.hoverChanged(true);  // a repeated report changes nothing
    EXPECT_TRUE(hand.isPushed());
    hand.hoverChanged(false);
    hand.hoverChanged(false);
    EXPECT_EQ(stack.calls, QStringList({"push", "pop"}));
    EXPECT_EQ(stack.depth, 0);
}

// With enabled false, hoverChanged(true) asks for false, which equals the initial state, so
// setPushed returns before it reaches the stack.
TEST(PointingHand, DisabledViewNeverPushes) {
    RecordingCursorStack stack;
    QObject view;
    PointingHand hand(&view, &stack, false);
    hand.hoverChanged(true);
    hand.hoverChanged(false);
    EXPECT_TRUE(stack.calls.isEmpty());
}

TEST(PointingHand, DisablingUnderPointerPopsAndEnablingWaitsForNextHoverChange) {
    RecordingCursorStack stack;
    QObject view;
    PointingHand hand(&view, &stack, true);
    hand.hoverChanged(true);
    // Pops at once, without waiting for the pointer to leave.
    hand.setEnabled(false);
    EXPECT_FALSE(hand.isPushed());
    EXPECT_EQ(stack.depth, 0);
    hand.setEnabled(true);
    EXPECT_FALSE(hand.isPushed()) << "enabling alone does not bring the hand back";
    hand.hoverChanged(true);
    EXPECT_TRUE(hand.isPushed());
    EXPECT_EQ(stack.calls, QStringList({"push", "pop", "push"}));
}

TEST(PointingHand, LeavingTheWindowOrGoingAwayPopsExactlyOnce) {
    RecordingCursorStack stack;
    QObject view;
    {
        // The inner scope ends the hand while the stack and the view still live, so the
        // destructor's pop can be counted.
        PointingHand hand(&view, &stack, true);
        hand.hoverChanged(true);
        hand.leftWindow();
        // The second call finds nothing pushed and adds no pop.
        hand.leftWindow();
        hand.hoverChanged(true);
    }  // destroyed while pushed
    EXPECT_EQ(stack.calls, QStringList({"push", "pop", "push", "pop"}));
    EXPECT_EQ(stack.popsWithoutPush, 0);
}

TEST(PointingHand, MovingStraightFromOneViewToAnotherStaysBalanced) {
    RecordingCursorStack stack;
    QObject a, b;
    PointingHand handA(&a, &stack, true), handB(&b, &stack, true);
    handA.hoverChanged(true);
    handA.hoverChanged(false);
    handB.hoverChanged(true);
    // A's push was popped before B's arrived, so the shared depth is 1 and not 2.
    EXPECT_EQ(stack.depth, 1);
    handB.hoverChanged(false);
    EXPECT_EQ(stack.calls, QStringList({"push", "pop", "push", "pop"}));
    EXPECT_EQ(stack.depth, 0);
    EXPECT_EQ(stack.popsWithoutPush, 0);
}

TEST(PointingHand, EachTreeUsesTheStackInstalledAboveIt) {
    RecordingCursorStack first, second;
    QObject windowA, windowB;
    CursorStack::install(&windowA, &first);
    CursorStack::install(&windowB, &second);
    auto* viewA = new QObject(&windowA);
    auto* viewB = new QObject(new QObject(&windowB));  // found through more than one parent
    PointingHand handA(viewA, nullptr, true), handB(viewB, nullptr, true);
    handA.hoverChanged(true);
    handB.hoverChanged(true);
    // Takes the stack away between push and pop: a fresh lookup at the pop would miss `first`, and
    // its calls would end at "push".
    CursorStack::install(&windowA, nullptr);  // the pop goes where the push went
    handA.hoverChanged(false);
    EXPECT_EQ(first.calls, QStringList({"push", "pop"}));
    EXPECT_EQ(second.calls, QStringList{"push"});
    EXPECT_EQ(second.views, QList<QObject*>{viewB});
    // With nothing installed above viewA any more, a view and its child must resolve to the same
    // fallback object, hence the comparison of addresses.
    EXPECT_EQ(&CursorStack::of(viewA), &CursorStack::of(new QObject(viewA)));  // the widget cursor
    handB.hoverChanged(false);
}

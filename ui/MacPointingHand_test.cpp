/*
 * Checks that pushes and pops stay balanced by calling MacPointingHand directly, with plain
 * QObjects as views and a stack that records its calls, so no window or real pointer is needed.
 * The last test passes no stack and so covers the lookup through the view's parents.
 */
#include "ui/MacPointingHand.h"

#include "ui/testsupport/RecordingCursorStack.h"

#include <gtest/gtest.h>

using namespace orvelle;
using orvelle::testing::RecordingCursorStack;

TEST(MacPointingHand, PushesOnEnterAndPopsOnceOnLeave) {
    RecordingCursorStack stack;
    QObject view;
    // Declared after the stack and the view, the hand is destroyed first and can still reach both
    // from its destructor.
    MacPointingHand hand(&view, &stack, true);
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
    MacPointingHand hand(&view, &stack, false);
    hand.hoverChanged(true);
    hand.hoverChanged(false);
    // An empty list also proves that the leave did not pop something that was never pushed.
    EXPECT_TRUE(stack.calls.isEmpty());
}

TEST(MacPointingHand, DisablingUnderPointerPopsAndEnablingWaitsForNextHoverChange) {
    RecordingCursorStack stack;
    QObject view;
    MacPointingHand hand(&view, &stack, true);
    hand.hoverChanged(true);
    hand.setEnabled(false);
    EXPECT_FALSE(hand.isPushed());
    EXPECT_EQ(stack.depth, 0);
    hand.setEnabled(true);
    EXPECT_FALSE(hand.isPushed()) << "enabling alone does not bring the hand back";
    hand.hoverChanged(true);
    EXPECT_TRUE(hand.isPushed());
    // The first enter pushes, disabling pops and the second enter pushes; enabling adds no entry
    // between the last two.
    EXPECT_EQ(stack.calls, QStringList({"push", "pop", "push"}));
}

TEST(MacPointingHand, LeavingTheWindowOrGoingAwayPopsExactlyOnce) {
    RecordingCursorStack stack;
    QObject view;
    {
        MacPointingHand hand(&view, &stack, true);
        hand.hoverChanged(true);
        hand.leftWindow();
        hand.leftWindow();
        // Pushing again gives the destructor something to pop, which accounts for the fourth call
        // below.
        hand.hoverChanged(true);
    }  // destroyed while pushed
    EXPECT_EQ(stack.calls, QStringList({"push", "pop", "push", "pop"}));
    EXPECT_EQ(stack.popsWithoutPush, 0);
}

TEST(MacPointingHand, MovingStraightFromOneViewToAnotherStaysBalanced) {
    RecordingCursorStack stack;
    QObject a, b;
    MacPointingHand handA(&a, &stack, true), handB(&b, &stack, true);
    handA.hoverChanged(true);
    handA.hoverChanged(false);
    handB.hoverChanged(true);
    // A depth of 1 shows that the first view's pop was made before the second view's push was
    // counted; 2 would mean a leftover hand.
    EXPECT_EQ(stack.depth, 1);
    handB.hoverChanged(false);
    EXPECT_EQ(stack.calls, QStringList({"push", "pop", "push", "pop"}));
    EXPECT_EQ(stack.depth, 0);
    EXPECT_EQ(stack.popsWithoutPush, 0);
}

TEST(MacPointingHand, EachTreeUsesTheStackInstalledAboveIt) {
    RecordingCursorStack first, second;
    QObject windowA, windowB;
    MacCursorStack::install(&windowA, &first);
    MacCursorStack::install(&windowB, &second);
    auto* viewA = new QObject(&windowA);
    auto* viewB = new QObject(new QObject(&windowB));  // found through more than one parent
    // The null stack makes each hand search upwards from its view when it pushes.
    MacPointingHand handA(viewA, nullptr, true), handB(viewB, nullptr, true);
    handA.hoverChanged(true);
    handB.hoverChanged(true);
    MacCursorStack::install(&windowA, nullptr);  // the pop goes where the push went
    handA.hoverChanged(false);
    EXPECT_EQ(first.calls, QStringList({"push", "pop"}));
    // The second hand is still pushed, so its list has no pop yet.
    EXPECT_EQ(second.calls, QStringList{"push"});
    EXPECT_EQ(second.views, QList<QObject*>{viewB});
    // With nothing installed above them any more, the view and its new child must resolve to the
    // same fallback.
    EXPECT_EQ(&MacCursorStack::of(viewA), &MacCursorStack::of(new QObject(viewA)));  // the widget cursor
    handB.hoverChanged(false);
}

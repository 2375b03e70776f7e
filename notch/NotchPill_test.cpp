/*
 * Pins the pill's shape rules: the radius clamp, the outline's place on screen and the blend
 * between two pills. The outline test probes both the bounding box and single points, as a box
 * alone would not show rounded corners.
 */
#include "notch/NotchPill.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::notch;

TEST(NotchPill, CornerRadiusIsClamped) {
    struct Case {
        // The braces give width, height, radius and shift. A radius of 60 falls to the height 40
        // on a wide pill, but to half the width, 15, on one 30 wide.
        NotchPill pill;
        qreal radius;
    } cases[] = {
        {{100, 40, 60, 0}, 40}, {{30, 40, 60, 0}, 15}, {{100, 40, -3, 0}, 0}, {{0, 40, 12, 0}, 0}, {{100, 40, 12, 0}, 12},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.pill.cornerRadius(), c.radius);
}

TEST(NotchPill, OutlineHangsFromTheTopAndFollowsTheShift) {
    const NotchPill pill{100, 40, 12, 10};
    const QRectF bounds = pill.path(QRectF(0, 50, 300, 5)).boundingRect();
    // Centred at 150 + 10, shoulders 8 wide, anchored at y = 0 whatever the rectangle's top.
    EXPECT_DOUBLE_EQ(bounds.left(), 160 - 50 - 8);
    EXPECT_DOUBLE_EQ(bounds.right(), 160 + 50 + 8);
    EXPECT_DOUBLE_EQ(bounds.top(), 0);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 40);
    const QPainterPath path = pill.path(QRectF(0, 0, 300, 40));
    EXPECT_TRUE(path.contains(QPointF(160, 20)));
    // The left corner's centre is (122, 28) with radius 12, and (111, 39) lies about 15.6 from it.
    EXPECT_FALSE(path.contains(QPointF(111, 39)));  // cut by the rounded corner
    EXPECT_TRUE(path.contains(QPointF(123, 39)));
}

TEST(NotchPill, InterpolatesAllFourValuesTogether) {
    const auto mid = NotchPill::interpolate({100, 40, 10, 0}, {200, 80, 20, 10}, 0.5);
    // The parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(mid, (NotchPill{150, 60, 15, 5}));
}

/*
 * Checks the hit region rules and the cutout calculation on fixed numbers: points on and next to
 * edges and corners, rounding to half points, the device pixels behind a pointer place, and the
 * log text.
 */
#include "notch/NotchHitRegion.h"
#include "notch/NotchScreenInfo.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::notch;
using namespace orvelle::notch::NotchHitRegionRules;

TEST(NotchHitRegion, RoundedBottomCornersAreCutAway) {
    // The region (0, 0, 300, 40) with radius 12; points in y-down view coordinates.
    const NotchHitRegions regions{{QRectF(0, 0, 300, 40), 12}};
    EXPECT_FALSE(contains(regions, QPointF(1, 39)));   // in the corner
    EXPECT_TRUE(contains(regions, QPointF(12, 39)));
    // 17 above the bottom is beyond the radius of 12, so the straight side applies.
    EXPECT_TRUE(contains(regions, QPointF(1, 23)));
    EXPECT_TRUE(contains(regions, QPointF(0, 0)));     // top-left edge inside
    EXPECT_FALSE(contains(regions, QPointF(300, 10)));  // right edge outside
    EXPECT_FALSE(contains(regions, QPointF(150, 40)));  // bottom edge outside
    // Radius 0 leaves the corner square.
    EXPECT_TRUE(contains({{QRectF(0, 0, 300, 40), 0}}, QPointF(0, 39.9)));
    EXPECT_FALSE(contains({}, QPointF(1, 1)));
}

TEST(NotchHitRegion, MovingRegionIsCentredShiftedAndRoundedToHalfPoints) {
    const auto regions = moving(100.3, 568, 44.26, 18, 8.1);
    ASSERT_EQ(regions.size(), 1u);
    // 44.26 doubles to 88.52, rounds to 89 and gives 44.5; the radius passes through unrounded.
    EXPECT_EQ(regions[0].rect, QRectF(242, 0, 100.5, 44.5));
    EXPECT_EQ(regions[0].bottomRadius, 18);
}

// Qt rounds the device pixel's place to whole points: at 2 the point 303 is the pixels 605 and 606, at 1.5
// the pixels 454 and 455. A place with a fraction is the pixel there.
TEST(NotchHitRegion, APointerPlaceStandsForTheDevicePixelsThatRoundToIt) {
    struct Case {
        QPointF p;
        qreal ratio;
        QRectF spot;
    };
    const Case cases[] = {
        {{10, 20}, 1, QRectF(10, 20, 1, 1)},
        {{303, 22}, 2, QRectF(302.5, 21.5, 1, 1)},
        {{303, 22}, 1.5, QRectF(QPointF(454 / 1.5, 33 / 1.5), QPointF(456 / 1.5, 34 / 1.5))},
        {{302.5, 22.25}, 2, QRectF(302.5, 22.25, 0.5, 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const QRectF spot = pointerSpot(c.p, c.ratio);
        // Compared with a tolerance, since 454 / 1.5 has no exact double.
        EXPECT_NEAR(spot.left(), c.spot.left(), 1e-9);
        EXPECT_NEAR(spot.top(), c.spot.top(), 1e-9);
        EXPECT_NEAR(spot.right(), c.spot.right(), 1e-9);
        EXPECT_NEAR(spot.bottom(), c.spot.bottom(), 1e-9);
    }
}

TEST(NotchHitRegion, BoundsGrowByTheInset) {
    EXPECT_TRUE(bounds({}, 6).isNull());
    const NotchHitRegions regions{{QRectF(10, 0, 100, 40), 0}, {QRectF(50, 30, 100, 40), 0}};
    // The union runs from (10, 0) to (150, 70); 6 on every side makes it 140 + 12 by 70 + 12.
    EXPECT_EQ(bounds(regions, 6), QRectF(4, -6, 152, 82));
}

TEST(NotchHitRegion, SummaryForTheLog) {
    EXPECT_EQ(summary({}), QString());
    // The radius is cut, not rounded, so 12.9 is written as 12 and the -0.5 below as 0 without a
    // sign.
    EXPECT_EQ(summary({{QRectF(0, 0, 300, 40), 12.9}}), QStringLiteral("(0.0, 0.0, 300.0, 40.0)r12"));
    EXPECT_EQ(summary({{QRectF(0.5, 0, 1, 2), 0}, {QRectF(1, 2, 3, 4), -0.5}}),
              QStringLiteral("(0.5, 0.0, 1.0, 2.0)r0 (1.0, 2.0, 3.0, 4.0)r0"));
}

TEST(NotchScreenInfo, CutoutFromTheSafeAreaAndTheAuxiliaryAreas) {
    NotchScreenArea area{QRectF(0, 0, 900, 600), 32, QRectF(0, 0, 350, 32), QRectF(560, 0, 340, 32)};
    // The width is the gap between the two auxiliary areas, 560 - 350 = 210.
    EXPECT_EQ(notchCutout(area), QSizeF(210, 32));
    area.auxiliaryTopRight.reset();
    EXPECT_FALSE(notchCutout(area));
    area = {QRectF(0, 0, 900, 600), 0, QRectF(0, 0, 350, 32), QRectF(560, 0, 340, 32)};
    EXPECT_FALSE(notchCutout(area));
    // NaN fails every ordered comparison, so a check for `<= 0` alone would let it through.
    area.safeAreaTop = std::numeric_limits<qreal>::quiet_NaN();
    EXPECT_FALSE(notchCutout(area));
}

TEST(NotchScreenInfo, LinuxScreensHaveNoCutoutUnlessConfigured) {
    const QRectF screen(1920, 0, 1440, 900);
    EXPECT_FALSE(notchCutout(ConfiguredNotchScreenInfo().area(screen)));
    // The configured size comes back unchanged even on a screen whose origin is at x 1920.
    EXPECT_EQ(notchCutout(ConfiguredNotchScreenInfo(QSizeF(200, 32)).area(screen)), QSizeF(200, 32));
}

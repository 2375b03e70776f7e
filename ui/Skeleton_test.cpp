#include "ui/Skeleton.h"

#include "ui/testsupport/Screens.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

TEST(SkeletonBand, PositionAndVisibilityOverOneCycle) {
    struct Case {
        qreal phase, left;
        bool visible;
    };
    const qreal w = 100;
    const Case cases[] = {
        {-1, -160, false}, {-0.375, -60, false},  // the band's trailing edge just reaches the block
        {-0.37, -59.2, true}, {0, 0, true},        // mid-cycle: the leading edge at the block's
        {0.25, 40, true},                          // covers 40 to 100
        {0.62, 99.2, true}, {0.625, 100, false}, {1, 160, false},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Skeleton::bandLeft(c.phase, w), c.left, 1e-9) << c.phase;
        EXPECT_EQ(Skeleton::bandVisible(c.phase, w), c.visible) << c.phase;
    }
    EXPECT_EQ(Skeleton::bandWidth(w), 60);
    EXPECT_FALSE(Skeleton::bandVisible(0, 0));  // a block of width 0 shows no highlight
}

TEST(SkeletonView, FixedOrOfferedWidthAndBandOnlyOverTheBlock) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* fixed = new Skeleton(120, 14, 7);
    auto* fill = new Skeleton(std::nullopt, 14, 7);
    layout->addWidget(fixed);
    layout->addWidget(fill);
    row.resize(400, 14);
    row.show();
    EXPECT_TRUE(fixed->isSweeping());
    EXPECT_EQ(fixed->phase(), -1);  // a new skeleton starts at the beginning of the cycle
    EXPECT_EQ(fixed->width(), 120);
    EXPECT_EQ(fill->width(), 400 - 120 - 12);

    fixed->setPhase(0.25);  // band over 40 % to 100 % of the block, brightest at 70 %
    fill->setPhase(-1);     // band wholly to the left: plain grey
    const QImage image = renderAndSave(row, "skeleton-row", QColor(0, 0, 255));
    EXPECT_TRUE(near(pixelAt(image, {20, 7}), Skeleton::fill));
    const QColor bright = pixelAt(image, {120 * 0.7, 7});
    EXPECT_GE(bright.red(), 251);  // 85 % white over grey 239
    EXPECT_TRUE(near(pixelAt(image, {200, 7}), Skeleton::fill));
    // Outside the block (the gap between the two) the band does not show.
    EXPECT_TRUE(near(pixelAt(image, {126, 7}), QColor(0, 0, 255)));

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(fixed);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->state().invisible);
}

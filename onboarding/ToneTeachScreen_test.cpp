/*
 * Checks the tone film's timetable and pointer path through its static functions, then the whole
 * screen. A manual clock drives the film, so the results do not depend on real time. The expected
 * positions rest on the measured width of Formal, which is checked before they are used.
 */
#include "onboarding/ToneTeachScreen.h"

#include "onboarding/SetupPage.h"
#include "onboarding/ToneDemo.h"
#include "onboarding/testsupport/FilmStrip.h"
#include "testing/ManualClock.h"
#include "ui/MotionSettings.h"
#include "ui/testsupport/Screens.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using S = notch::NotchState;

TEST(ToneDemo, ScriptAtInstants) {
    struct Case {
        double t;
        ToneDemo::Strip strip;
        qreal scale;
    };
    // After the first row, each time is an edge of a span in the script, where a wrong comparison
    // would show. At 2.9, for example, the press has ended and the list is already open.
    const QList<Case> cases = {
        {0.5, {S::silent, false, "Formal"}, 1},          {1.7, {S::hoverExpanded, false, "Formal"}, 1},
        {2.75, {S::hoverExpanded, false, "Formal"}, 0.82}, {2.9, {S::hoverExpanded, true, "Formal"}, 1},
        {4.1, {S::hoverExpanded, true, "Formal"}, 0.82},  {4.25, {S::hoverExpanded, true, "Casual"}, 1},
        {4.55, {S::hoverExpanded, false, "Casual"}, 1},   {6.8, {S::silent, false, "Casual"}, 1},
        {8.6, {S::silent, false, "Formal"}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToneDemo::strip(c.t), c.strip) << c.t;
        EXPECT_EQ(ToneDemo::pointerScale(c.t), c.scale) << c.t;
    }
}

TEST(ToneDemo, PointerPathAndGeometryFollowTheStripsWidths) {
    orvelle::testing::ManualClock clock;
    ToneDemo film(clock);
    const notch::NotchTextWidths& widths = film.widths();
    EXPECT_EQ(ToneDemo::pointer(0.9, widths), ToneDemo::rest);
    // 5.8 is the last key, so the pointer is exactly back at its start.
    EXPECT_EQ(ToneDemo::pointer(5.8, widths), ToneDemo::rest);
    EXPECT_EQ(ToneDemo::pointer(1.85, widths), QPointF(200.6932, 13));  // held on the collapsed strip
    // "Formal" measures 43 in the tone chip: the collapsed strip is 340 wide (the chip and its padding on
    // both sides of the 150 cut-out), and the pointer stops on the chip's centre.
    ASSERT_DOUBLE_EQ(widths.notchToneChipWidth(QStringLiteral("Formal")), 43);
    EXPECT_DOUBLE_EQ(ToneDemo::stripGeometry({S::hoverExpanded, false, "Formal"}, widths).width, 340);
    // The half width of 170, less 10 at the edge and 37.5 for half of 43 + 32, leaves 122.5;
    // 272.421 + 0.8 * 122.5 = 370.421. The height is 0.8 * 22 = 17.6.
    EXPECT_EQ(ToneDemo::pointer(3.0, widths), QPointF(370.421, 17.6));
    EXPECT_GE(ToneDemo::stripGeometry({S::hoverExpanded, true, "Formal"}, widths).width, 240);
    EXPECT_EQ(ToneDemo::stripGeometry({S::hoverExpanded, true, "Formal"}, widths).height, 80);
    EXPECT_DOUBLE_EQ(ToneDemo::pointer(4.5, widths).y(), 44.8);
    // The still picture: 7.4 % of the way from the tone control to Casual.
    const QPointF still = ToneDemo::pointer(3.5, widths);
    // 3.5 is 1/6 of the way from the key at 3.4 to the one at 4.0. Easing with s * s * (3 - 2 * s)
    // turns that into 0.074, so y is about 19.61.
    EXPECT_NEAR(still.y(), 17.6 + (44.8 - 17.6) * (1.0 / 36) * (3 - 2.0 / 6), 1e-9);
}

TEST(ToneTeachScreen, PlaysAndRendersAStripOfFrames) {
    orvelle::testing::ManualClock clock;
    int next = 0;
    ToneTeachScreen screen(clock, [&] { ++next; }, [] {});
    const QImage strip = orvelle::testing::saveFilmStrip(*screen.film(), clock, {0.5, 1.9, 2.8, 3.6, 4.4, 6.0, 7.5},
                                                         "onboarding-tone-film");
    EXPECT_FALSE(strip.isNull());
    screen.page()->setRevealElapsed(5);
    orvelle::testing::renderAndSave(screen, "onboarding-tone");
    ui::MotionSettings motion;
    motion.attach(screen);
    motion.setReduceMotion(true);
    screen.show();
    // Moving the clock on by 1.1 s shows that the film really stands still: its time must remain
    // 3.5.
    clock.advance(std::chrono::milliseconds(1100));
    EXPECT_FALSE(screen.film()->isRunning());
    EXPECT_EQ(screen.film()->time(), ToneDemo::stillSeconds);
    orvelle::testing::renderAndSave(*screen.film(), "onboarding-tone-film-still");
    motion.setReduceMotion(false);
    // One click must reach the caller's callback exactly once.
    screen.page()->cta()->click();
    EXPECT_EQ(next, 1);
}

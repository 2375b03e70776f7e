/*
 * Checks the film in two ways: first its static script functions at chosen instants, then the real
 * widget playing on a manual clock inside its screen. The second test also saves pictures, but its
 * assertions rest on the film's time and running state. Showing starts the film, hiding stops it,
 * and reduced motion holds it at one moment.
 */
#include "onboarding/OptimiseIntroScreen.h"

#include "onboarding/OptimiseDemo.h"
#include "onboarding/SetupPage.h"
#include "onboarding/testsupport/FilmStrip.h"
#include "testing/ManualClock.h"
#include "ui/MotionSettings.h"
#include "ui/TextUnits.h"
#include "ui/testsupport/Screens.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using namespace std::chrono_literals;
using S = notch::NotchState;

TEST(DemoKeyframes, RestBeforeAndAfterAndSmoothstepBetween) {
    const QList<DemoKeyframe> keys = {{1, {0, 0}}, {2, {100, 50}}};
    // Before the first key the pointer stands on that key's own point, not on the rest argument.
    // From the last key's time onward it is the rest argument that counts, as the check at 2
    // shows.
    EXPECT_EQ(demoKeyframePoint(0.5, keys, {9, 9}), QPointF(0, 0));
    EXPECT_EQ(demoKeyframePoint(1.5, keys, {9, 9}), QPointF(50, 25));
    EXPECT_EQ(demoKeyframePoint(1.25, keys, {9, 9}), QPointF(15.625, 7.8125));  // 0.25² × 2.5
    EXPECT_EQ(demoKeyframePoint(2, keys, {9, 9}), QPointF(9, 9));
}

TEST(OptimiseDemo, ScriptAtInstants) {
    struct Case {
        double t;
        S state;
        OptimiseDemo::Card card;
        QString caption;
        qreal captionOpacity;
        qreal scale;
    };
    // Written out by hand and compared with the real texts below, so a change of wording shows up
    // as a wrong count and not just as puzzling selection lengths.
    const qsizetype written = 146, rewrite = 91;
    // Many rows sit exactly on a cut point to show that the later phase owns it: 3.3 is resting,
    // 8.2 optimizing, 12.6 silent. The row at 4.81 checks the rounding up of words, since 5 × 0.01
    // / 2.2 is about 0.02 and still shows one. The half opacities are 1 - 0.2 / 0.4 at 13.8 and
    // 0.3 / 0.6 at 14.3.
    const QList<Case> cases = {
        {-1, S::silent, {false, 0, 0, 1}, "", 0, 1},
        {0.5, S::silent, {false, 0, 0, 1}, "", 0, 1},
        {2.06, S::silent, {false, 74, 0, 1}, "", 0, 1},  // 146 × 0.56 / 1.1 = 74.3
        {3.3, S::resting, {false, written, 0, 1}, "", 0, 1},
        {4.3, S::resting, {false, written, 0, 1}, "", 0, 0.82},
        {4.5, S::listeningWithControls, {false, written, 0, 1}, "", 0, 1},
        {4.8, S::listeningWithControls, {false, written, 0, 1}, "", 0, 1},
        {4.81, S::listeningWithControls, {false, written, 0, 1}, "\u201CMake", 1, 1},
        {7.0, S::listeningWithControls, {false, written, 0, 1}, "\u201CMake it shorter and friendlier\u201D", 1, 1},
        {8.0, S::listeningWithControls, {false, written, 0, 1}, "\u201CMake it shorter and friendlier\u201D", 1, 0.82},
        {8.2, S::optimizing, {false, written, 0, 1}, "\u201CMake it shorter and friendlier\u201D", 1, 1},
        {8.4, S::optimizing, {false, written, 0, 1}, "\u201CMake it shorter and friendlier\u201D", 0.5, 1},
        {9.4, S::optimized, {true, 0, 0, 1}, "", 0, 1},
        {10.6, S::optimized, {true, 0, rewrite / 2, 1}, "", 0, 1},
        {12.6, S::silent, {true, 0, rewrite, 1}, "", 0, 1},
        {13.8, S::silent, {true, 0, rewrite, 0.5}, "", 0, 1},
        {14.3, S::silent, {false, 0, 0, 0.5}, "", 0, 1},
    };
    EXPECT_EQ(ui::TextUnits::characterCount(OptimiseDemo::written), written);
    EXPECT_EQ(ui::TextUnits::characterCount(OptimiseDemo::rewritten), rewrite);
    for (const Case& c : cases) {
        EXPECT_EQ(OptimiseDemo::notchState(c.t), c.state) << c.t;
        const OptimiseDemo::Card card = OptimiseDemo::messageCard(c.t);
        EXPECT_EQ(card.isRewrite, c.card.isRewrite) << c.t;
        EXPECT_EQ(card.selected, c.card.selected) << c.t;
        EXPECT_EQ(card.typed, c.card.typed) << c.t;
        EXPECT_NEAR(card.opacity, c.card.opacity, 1e-9) << c.t;
        const OptimiseDemo::Caption caption = OptimiseDemo::requestCaption(c.t);
        // A hidden caption may still hold its full text, as it does from 8.6 on, so the text is
        // compared only while it can be seen.
        if (c.captionOpacity > 0) {
            EXPECT_EQ(caption.text, c.caption) << c.t;
        }
        EXPECT_NEAR(caption.opacity, c.captionOpacity, 1e-9) << c.t;
        EXPECT_EQ(OptimiseDemo::pointerScale(c.t), c.scale) << c.t;
    }
    EXPECT_EQ(OptimiseDemo::pointer(0.5), OptimiseDemo::rest);
    EXPECT_EQ(OptimiseDemo::pointer(13.6), OptimiseDemo::rest);
    // The still picture's moment lies between the keys at 3.6 and 4.1, 0.8 of the way. Smoothstep
    // gives 0.64 × 1.4 = 0.896, so x = 200.69 - 5.87 × 0.896 = 195.43 and y = 13 + 4.6 × 0.896 =
    // 17.12.
    const QPointF still = OptimiseDemo::pointer(4.0);
    EXPECT_NEAR(still.x(), 195.4, 0.1);
    EXPECT_NEAR(still.y(), 17.1, 0.1);
    // The level is zero between bursts and within −55…−5 dB during them.
    EXPECT_EQ(OptimiseDemo::voiceLevel(0), 0);
    // A burst cycle lasts 312.5 ms, so steps of 13 ms take about 24 samples from each one, across
    // the whole listening phase. The limits are -55 dB and -5 dB as amplitudes, 0.0018 and 0.562,
    // with a little slack.
    for (double t = 4.5; t < 8.2; t += 0.013) {
        const double level = OptimiseDemo::voiceLevel(t);
        EXPECT_TRUE(level == 0 || (level >= 0.0017 && level <= 0.57)) << t;
    }
}

TEST(OptimiseDemo, PlaysOnTheClockAndRendersAStripOfFrames) {
    orvelle::testing::ManualClock clock;
    int next = 0;
    OptimiseIntroScreen screen(clock, [&] { ++next; }, [] {});
    OptimiseDemo& film = *screen.film();
    // The film runs only while it is on screen, so nothing would move before this.
    screen.show();
    EXPECT_TRUE(film.isRunning());
    clock.advance(15500ms);
    EXPECT_NEAR(film.time(), 0.5, 1e-6);  // the loop wraps
    screen.hide();
    EXPECT_FALSE(film.isRunning());
    screen.show();
    EXPECT_NEAR(film.time(), 0, 1e-6);  // coming back starts from the first second

    const QImage strip = orvelle::testing::saveFilmStrip(film, clock, {0.5, 2.0, 3.9, 6.0, 8.8, 10.6, 13.0, 14.3},
                                                         "onboarding-optimise-film");
    EXPECT_FALSE(strip.isNull());
    // The headline's reveal is a Qt animation that the manual clock does not drive, so it is set
    // by hand to 5 s to get the text into the picture.
    screen.page()->setRevealElapsed(5);
    orvelle::testing::renderAndSave(screen, "onboarding-optimise-intro");

    ui::MotionSettings motion;
    motion.attach(screen);
    motion.setReduceMotion(true);
    // Turning on reduced motion while the film is visible moves it to its still moment at once,
    // with no tick of the clock.
    EXPECT_EQ(film.time(), 4.0);
    screen.hide();
    screen.show();
    clock.advance(1100ms);  // the strip settles, then the film stands still
    EXPECT_FALSE(film.isRunning());
    EXPECT_EQ(film.time(), 4.0);
    orvelle::testing::renderAndSave(film, "onboarding-optimise-film-still");
    motion.setReduceMotion(false);
    // Clicking the page's main button must reach the onNext passed to the screen, exactly once.
    screen.page()->cta()->click();
    EXPECT_EQ(next, 1);
}

/*
 * Checks the translation film at chosen instants through its static functions, then plays it
 * inside its screen on a manual clock. The first test covers the script: the strip's state, the
 * chip, the caption, the typed text and the voice level. The second covers the pointer's targets,
 * the strip's sizes, the saved pictures and the still shown with reduced motion.
 */
#include "onboarding/TranslateTeachScreen.h"

#include "notch/NotchTextWidths.h"
#include "onboarding/SetupPage.h"
#include "onboarding/TranslationDemo.h"
#include "onboarding/testsupport/FilmStrip.h"
#include "testing/ManualClock.h"
#include "ui/MotionSettings.h"
#include "ui/TextUnits.h"
#include "ui/testsupport/Screens.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using S = notch::NotchState;

TEST(TranslationDemo, ScriptAtInstants) {
    struct Case {
        double t;
        S state;
        bool list;
        QString chip;
        std::optional<QString> tag;
        qreal caption;
        qsizetype typed;
        qreal scale;
    };
    const QString off = "Translate", on = QStringLiteral("\u2192 Arabic");
    // The rows follow the story in order, starting before time 0 to show that a negative time
    // gives the opening state. In the last row the chip is off again while all 27 characters are
    // still counted, so the two are reset separately.
    const QList<Case> cases = {
        {-0.5, S::silent, false, off, {}, 0, 0, 1},
        {1.7, S::hoverExpanded, false, off, {}, 0, 0, 1},
        {2.75, S::hoverExpanded, false, off, {}, 0, 0, 0.82},
        {2.9, S::hoverExpanded, true, off, {}, 0, 0, 1},
        {4.05, S::hoverExpanded, true, on, {}, 0, 0, 1},
        {4.7, S::hoverExpanded, false, on, {}, 0, 0, 1},
        {5.6, S::silent, false, on, {}, 0, 0, 1},
        {6.4, S::listening, false, on, QString("Translation in Arabic"), 0, 0, 1},
        {7.0, S::listening, false, on, QString("Translation in Arabic"), 1, 0, 1},
        {8.6, S::transcribing, false, on, {}, 1, 0, 1},
        {9.4, S::complete, false, on, {}, 1.0 / 3, 0, 1},  // the caption fading out
        {9.55, S::complete, false, on, {}, 0, 1, 1},
        {10.6, S::complete, false, on, {}, 0, 27, 1},
        {11, S::silent, false, on, {}, 0, 27, 1},
        {12.6, S::silent, false, off, {}, 0, 27, 1},
    };
    // The counts of 27 and 25 below rest on this length, so a change to the typed text means
    // changing them too.
    EXPECT_EQ(ui::TextUnits::characterCount(TranslationDemo::typed), 27);
    for (const Case& c : cases) {
        EXPECT_EQ(TranslationDemo::notchState(c.t), c.state) << c.t;
        const notch::NotchTranslationDemo d = TranslationDemo::translationState(c.t);
        EXPECT_EQ(d.isListOpen, c.list) << c.t;
        EXPECT_EQ(d.chipText, c.chip) << c.t;
        // The row has no field for the chosen language: it must be set exactly while the chip
        // shows Arabic, and empty otherwise.
        EXPECT_EQ(d.chosen.has_value(), c.chip == on) << c.t;
        EXPECT_EQ(d.liveTag, c.tag) << c.t;
        // A tolerance is needed because values such as 1/3 have no exact binary form.
        EXPECT_NEAR(TranslationDemo::captionOpacity(c.t), c.caption, 1e-9) << c.t;
        EXPECT_EQ(TranslationDemo::typedCount(c.t), c.typed) << c.t;
        EXPECT_EQ(TranslationDemo::pointerScale(c.t), c.scale) << c.t;
    }
    EXPECT_EQ(TranslationDemo::typedCount(9.51), 0);  // "Message" until the first character's half-way
    // The still is taken late in the typing, with 25 of the 27 characters out.
    EXPECT_EQ(TranslationDemo::typedCount(TranslationDemo::stillSeconds), 25);
    // The text leaves by fading, not by being untyped: half gone at 12.65 and fully gone by 12.9.
    EXPECT_NEAR(TranslationDemo::typedOpacity(12.65), 0.5, 1e-9);
    EXPECT_EQ(TranslationDemo::typedOpacity(12.9), 0);
    // Samples the listening span about every 0.05 s, stopping at 8.6 where the strip turns to
    // transcribing. Only the bounds are checked, so small rounding errors in t do no harm.
    for (double t = 6.4; t < 8.6; t += 0.05) {
        EXPECT_GE(TranslationDemo::voiceLevel(t), 0.45);
        EXPECT_LE(TranslationDemo::voiceLevel(t), 0.8);
    }
    // Listening is over by now, so the level must be exactly 0 and not merely low.
    EXPECT_EQ(TranslationDemo::voiceLevel(9.0), 0);
    EXPECT_EQ(TranslationDemo::accessibleLabel(), "The pointer opens the Orvelle strip, clicks Translate and picks Arabic. The user "
                                       "says \"See you tomorrow at 10\" in English, and Orvelle types it in Arabic.");
}

TEST(TranslationDemo, PointerTargetsAndAStripOfFrames) {
    orvelle::testing::ManualClock clock;
    int next = 0;
    TranslateTeachScreen screen(clock, [&] { ++next; }, [] {});
    const notch::NotchTextWidths& widths = screen.film()->widths();
    EXPECT_EQ(TranslationDemo::pointer(0.5, widths), TranslationDemo::rest);
    EXPECT_EQ(TranslationDemo::pointer(5.4, widths), TranslationDemo::rest);
    const QPointF h = TranslationDemo::pointer(1.85, widths);
    // The expected x is rounded to three decimals, hence the wider tolerance than for y.
    EXPECT_NEAR(h.x(), 214.021, 1e-3);
    EXPECT_NEAR(h.y(), 13, 1e-9);
    // Only the heights are pinned, at the same 17.6 and 44.8 where the pointer stops in the tone
    // film.
    EXPECT_DOUBLE_EQ(TranslationDemo::pointer(3.0, widths).y(), 17.6);
    EXPECT_DOUBLE_EQ(TranslationDemo::pointer(4.2, widths).y(), 44.8);
    // The chip pill is sized for its widest text: the strip keeps its width while the list opens, the chip
    // turns on and the list closes again.
    const notch::NotchGeometry closed = TranslationDemo::stripGeometry(S::hoverExpanded, false, widths);
    const notch::NotchGeometry open = TranslationDemo::stripGeometry(S::hoverExpanded, true, widths);
    // The widths must be exactly equal, or the strip would jump sideways when the list opens; only
    // the height may grow.
    EXPECT_EQ(open.width, closed.width);
    EXPECT_GT(open.height, closed.height);
    EXPECT_GE(TranslationDemo::stripGeometry(S::complete, false, widths).width, 291);

    // The frames are spread over the story: at 3.5 the list is open, at 7.5 the strip listens and
    // at 10.2 the text is partly typed.
    const QImage strip = orvelle::testing::saveFilmStrip(*screen.film(), clock, {0.5, 2.2, 3.5, 4.3, 7.5, 9.0, 10.2, 12.0},
                                                         "onboarding-translate-film");
    EXPECT_FALSE(strip.isNull());
    screen.page()->setRevealElapsed(5);
    orvelle::testing::renderAndSave(screen, "onboarding-translate");
    ui::MotionSettings motion;
    motion.attach(screen);
    motion.setReduceMotion(true);
    screen.show();
    // With reduced motion the film must ignore the passing 1.1 s and stay at its still time.
    clock.advance(std::chrono::milliseconds(1100));
    EXPECT_FALSE(screen.film()->isRunning());
    EXPECT_EQ(screen.film()->time(), TranslationDemo::stillSeconds);
    orvelle::testing::renderAndSave(*screen.film(), "onboarding-translate-film-still");
    motion.setReduceMotion(false);
    screen.page()->cta()->click();
    // The count is read right after the click, so the callback has to run before click() returns.
    EXPECT_EQ(next, 1);
}

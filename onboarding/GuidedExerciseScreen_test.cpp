/*
 * Checks the practice rules as plain functions first, then the screens built on them. The screen
 * tests set up a fake dictation before constructing a screen, because the baseline is taken in the
 * constructor, and then push phases and texts through it to see steps, text and colours follow.
 * Some checks read pixels from a rendered image, as markers and highlights are painted and cannot
 * be queried. The last test drives the ring animation from a manual clock.
 */
#include "onboarding/GuidedExerciseScreen.h"

#include "onboarding/GiveItATryScreen.h"
#include "onboarding/testsupport/OnboardingFakes.h"
#include "testing/ManualClock.h"
#include "input/shortcut/ShortcutKeys.h"
#include "ui/TextLabel.h"
#include "ui/TextWithPicture.h"
#include "ui/MotionSettings.h"
#include "ui/testsupport/Screens.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using namespace std::chrono_literals;
namespace rules = GuidedExerciseRules;
using P = PracticePhase;

using orvelle::testing::FakeDictation;

// Runs both rules over one table, so that each state is checked for its step count and its text
// together.
TEST(GuidedExerciseRules, ProgressAndShownTextFollowWhatArrivedAfterTheBaseline) {
    const rules::Baseline base{1, QStringLiteral("old")};
    struct Case {
        const char* name;
        PracticeState live;
        std::optional<rules::Baseline> baseline;
        bool target;
        int progress;
        QString shown;
    };
    // An empty expected text means the screen would show its placeholder. In "empty fresh
    // transcript" the list grew from 1 to 2, but its front is empty, so progress stays 0; an empty
    // new rewrite, by contrast, gives 3. Without a baseline nothing counts as new, even with both
    // texts present.
    const QList<Case> cases = {
        {"earlier transcript only", {P::idle, {}, {"before"}, std::nullopt}, rules::Baseline{1, {}}, false, 0, ""},
        {"no baseline taken", {P::idle, {}, {"new"}, QString("r")}, std::nullopt, false, 0, ""},
        {"listening with live text", {P::listening, "Let's", {"before"}, std::nullopt}, base, false, 1, "Let's"},
        {"failed", {P::failed, {}, {"before"}, std::nullopt}, base, false, 1, ""},
        {"transcribing", {P::transcribing, {}, {"before"}, std::nullopt}, base, false, 2, ""},
        {"fresh transcript", {P::idle, {}, {"new", "before"}, std::nullopt}, base, false, 3, "new"},
        {"empty fresh transcript", {P::idle, {}, {"", "before"}, std::nullopt}, base, false, 0, ""},
        {"rewrite equal to the baseline's", {P::idle, {}, {"before"}, QString("old")}, base, true, 0, ""},
        {"new rewrite", {P::idle, {}, {"before"}, QString("warmer")}, base, true, 3, "warmer"},
        {"empty new rewrite still counts", {P::idle, {}, {"before"}, QString("")}, base, true, 3, ""},
        {"target hides live text", {P::listening, "make it", {"before"}, QString("old")}, base, true, 1, ""},
    };
    for (const Case& c : cases) {
        // The case name is printed on failure, since the line number is the same for the whole
        // table.
        EXPECT_EQ(rules::progress(c.live, c.baseline), c.progress) << c.name;
        EXPECT_EQ(rules::shownText(c.live, c.baseline, c.target), c.shown) << c.name;
    }
}

// Samples the cycle at its start and middle, where the expected values are easy to work out by
// hand.
TEST(GuidedExerciseRules, RingsWidenOverTheirCycleAndStandStillWithReducedMotion) {
    const rules::Ripple first = rules::ripples[0];
    EXPECT_EQ(rules::ring(first, 0, false).diameter, 180);
    EXPECT_NEAR(rules::ring(first, 0, false).opacity, 0, 1e-12);
    // Half of the 6.5-second cycle gives c = 0.5, so the diameter is 180 + 190 = 370 and the
    // opacity is at its peak of 0.12.
    EXPECT_NEAR(rules::ring(first, 3.25, false).diameter, 370, 1e-9);
    EXPECT_NEAR(rules::ring(first, 3.25, false).opacity, 0.12, 1e-12);
    EXPECT_NEAR(rules::ring(first, 6.5 + 3.25, false).diameter, 370, 1e-9);  // cycles repeat
    // At time 0 the second ring is already a third of a cycle in, which makes it about 306.7 wide.
    EXPECT_NEAR(rules::ring(rules::ripples[1], 0, false).diameter, 180 + 380.0 / 3, 1e-9);
    // With reduced motion neither time nor phase matters, so all the rings coincide at the
    // half-way values.
    for (const auto& r : rules::ripples) EXPECT_EQ(rules::ring(r, 12345.6, true), (rules::Ring{370, 0.12}));
}

TEST(GuidedExerciseScreen, DictationPracticeTicksWithTheLiveDictationAndIgnoresEarlierTexts) {
    FakeDictation dictation;
    // Set before the screen is built, so this text is part of the baseline and must not tick a
    // step.
    dictation.state.transcripts = {QStringLiteral("An earlier dictation")};
    int next = 0;
    std::unique_ptr<GuidedExerciseScreen> screen(
        GuidedExerciseScreen::dictationPractice(dictation, [&] { ++next; }, [] {}));
    EXPECT_EQ(screen->progress(), 0);
    EXPECT_TRUE(screen->paneShowsPlaceholder());
    EXPECT_EQ(screen->paneText(), QStringLiteral("Text will appear here\u2026"));
    EXPECT_EQ(screen->paneTextColour(), QColor(112, 112, 112));
    orvelle::testing::renderAndSave(*screen, "onboarding-try-it-start");

    // Listening ticks just the first step, and the preview replaces the hint at once.
    dictation.set(P::listening, QStringLiteral("Let's meet at 2"));
    EXPECT_TRUE(screen->isStepDone(0));
    EXPECT_FALSE(screen->isStepDone(1));
    EXPECT_EQ(screen->paneText(), QStringLiteral("Let's meet at 2"));
    EXPECT_NEAR(screen->paneTextColour().alphaF(), 0.55, 0.01);
    const QImage listening = orvelle::testing::renderAndSave(*screen, "onboarding-try-it-listening");
    // Step 1's marker is orange, step 2's is not.
    const QRect row = screen->exerciseRow()->geometry();
    // The card's padding is 20 and half the marker is 11, so this point is on the marker's
    // vertical centre line. Being 4 below its top, it lies in the orange and away from the tick at
    // the centre.
    EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(listening, QPointF(row.left() + 20 + 11, row.top() + 20 + 4)),
                                       QColor(255, 124, 33), 12));

    dictation.set(P::transcribing);
    EXPECT_EQ(screen->progress(), 2);
    // The list now holds one more text than the baseline, so the new one is shown at full opacity
    // and the count reaches 3, beyond this practice's two steps.
    dictation.finishWith(QStringLiteral("Let's meet at 3"));
    EXPECT_EQ(screen->progress(), 3);
    EXPECT_EQ(screen->paneText(), QStringLiteral("Let's meet at 3"));
    EXPECT_EQ(screen->paneTextColour(), QColor(28, 26, 25));
    orvelle::testing::renderAndSave(*screen, "onboarding-try-it-done");

    // The phase is looked at before the texts, so a failure brings progress back to 1 even after a
    // finished dictation.
    dictation.set(P::failed);
    EXPECT_EQ(screen->progress(), 1);
    // The button works at this point too, as moving on does not depend on the steps being done.
    screen->page()->cta()->click();
    EXPECT_EQ(next, 1);
}

// Covers both sources of the target text, then shows that speech and an unchanged rewrite leave it
// alone while a different rewrite replaces it.
TEST(GuidedExerciseScreen, OptimisePracticeWorksOnTheNewestTextAndTicksOnANewRewrite) {
    FakeDictation dictation;
    dictation.state.rewritten = QStringLiteral("An older rewrite");
    {
        // With no transcripts kept, the lesson text is the target. The inner scope destroys this
        // screen before the dictation is changed for the next one.
        std::unique_ptr<GuidedExerciseScreen> lesson(
            GuidedExerciseScreen::optimisePractice(dictation, QStringLiteral("Happy Birthday Lunet"), [] {}, [] {}));
        EXPECT_EQ(lesson->paneText(), QStringLiteral("Happy Birthday Lunet"));
    }
    dictation.state.transcripts = {QStringLiteral("Let's meet at 3")};
    std::unique_ptr<GuidedExerciseScreen> screen(
        GuidedExerciseScreen::optimisePractice(dictation, QStringLiteral("Happy Birthday Lunet"), [] {}, [] {}));
    EXPECT_EQ(screen->stepCount(), 3);
    EXPECT_GE(screen->exerciseRow()->height(), 147);
    EXPECT_EQ(screen->paneText(), QStringLiteral("Let's meet at 3"));
    // The target placeholder has the full ink colour, unlike the grey hint of the other practice.
    EXPECT_EQ(screen->paneTextColour(), QColor(28, 26, 25));
    const QImage start = orvelle::testing::renderAndSave(*screen, "onboarding-improve-start");
    // The instruction wraps at the card's width and its row grows with it.
    for (auto* label : screen->exerciseRow()->findChildren<ui::TextLabel*>())
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->block().text().toStdString();
    // The pane begins 371 + 12 = 383 from the row's left and its placeholder text starts at (15,
    // 12), so the probe at (383 + 17, 14) falls two pixels inside the highlighted text.
    const QRect row = screen->exerciseRow()->geometry();
    // The target text sits on the selection highlight.
    EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(start, QPointF(row.left() + 383 + 17, row.top() + 14)),
                                       QColor(180, 213, 254), 10));

    // The spoken instruction is in the preview, but the pane keeps the text being improved.
    dictation.set(P::listening, QStringLiteral("make the message"));
    EXPECT_EQ(screen->paneText(), QStringLiteral("Let's meet at 3"));
    dictation.state.rewritten = QStringLiteral("An older rewrite");
    dictation.set(P::idle);
    EXPECT_EQ(screen->progress(), 0);  // the same rewrite as before is nothing new
    // The field is written first and set is called after it, because the screen reads the state
    // when it is told of a change.
    dictation.state.rewritten = QStringLiteral("Can't wait to see you at 3!");
    dictation.set(P::idle);
    EXPECT_EQ(screen->progress(), 3);
    EXPECT_EQ(screen->paneText(), QStringLiteral("Can't wait to see you at 3!"));
    orvelle::testing::renderAndSave(*screen, "onboarding-improve-done");
}

// Checks the two label forms by type, then compares the drawn key caps with their source picture.
TEST(GuidedExerciseScreen, HoldLabelIsARowForOneKeyAndASentenceForSeveral) {
    std::unique_ptr<QWidget> one(GuidedExerciseScreen::holdStepLabel(input::DictationShortcut::fn));
    EXPECT_EQ(one->accessibleName(), QStringLiteral("Press and hold Right Ctrl to switch to Orvelle"));
    EXPECT_NE(qobject_cast<QHBoxLayout*>(one->layout()), nullptr);
    std::unique_ptr<QWidget> two(GuidedExerciseScreen::holdStepLabel(input::DictationShortcut::fnOption));
    EXPECT_EQ(two->accessibleName(), QStringLiteral("Press and hold Right Ctrl and Alt to switch to Orvelle"));
    // The sentence is one text with the caps' inline picture standing in it.
    auto* sentence = qobject_cast<ui::TextWithPicture*>(two.get());
    // The steps below go through this pointer, so the test stops here if the label has the other
    // form.
    ASSERT_NE(sentence, nullptr);
    const auto caps = input::ShortcutKeys::inlineImageText(input::DictationShortcut::fnOption, 23);
    ASSERT_TRUE(caps.image);
    EXPECT_GT(two->heightForWidth(200), two->heightForWidth(371));  // it wraps
    // No layout sizes this label, so it gets the card's width and the matching height by hand
    // before the picture's place is asked for.
    two->resize(371, two->heightForWidth(371));
    const auto at = sentence->pictureRect();
    ASSERT_TRUE(at);
    // The picture may hold more pixels than its logical size on a dense screen, so the comparison
    // uses device-independent units.
    EXPECT_EQ(at->size(), caps.image->deviceIndependentSize());
    const QImage shot = orvelle::testing::renderAndSave(*two, "onboarding-hold-step-two-keys", Qt::white);
    // The caps' picture is drawn where the text makes room for it: the region there is, on average, the
    // picture on white (averages, since the two are sampled at different scales).
    const QImage drawn = caps.image->convertToFormat(QImage::Format_ARGB32);
    double expected = 0, found = 0;
    int probes = 0;
    // Probes lie 2 apart and start 1 in from the edges, which avoids pixels blended with the
    // surroundings.
    for (qreal y = 1; y < at->height() - 1; y += 2) {
        for (qreal x = 1; x < at->width() - 1; x += 2) {
            const QPointF p(x + 0.5, y + 0.5);
            // The probe is in logical units; multiplying by the pixel ratio finds the matching
            // pixel in the source picture.
            const QColor c = drawn.pixelColor((p * drawn.devicePixelRatio()).toPoint());
            // Transparent parts show the white background, so the grey level is blended with 255:
            // alpha 0.5 over grey 100 gives 50 + 127.5 = 177.5.
            expected += c.alphaF() * qGray(c.rgb()) + (1 - c.alphaF()) * 255;
            found += qGray(orvelle::testing::pixelAt(shot, at->topLeft() + p).rgb());
            ++probes;
        }
    }
    // Guards the divisions below against a picture too small to be probed.
    ASSERT_GT(probes, 0);
    // Were the picture almost white, an empty gap in the text would also pass the comparison that
    // follows.
    EXPECT_LT(expected / probes, 245);  // the caps are not all white
    EXPECT_NEAR(found / probes, expected / probes, 15);
}

// The manual clock makes time pass on demand, so the animation is checked without waiting.
TEST(GiveItATryScreen, RingsMoveOnTheClockWhileShownAndTheButtonWalksOn) {
    orvelle::testing::ManualClock clock;
    int next = 0;
    GiveItATryScreen screen(clock, [&] { ++next; }, [] {});
    screen.show();
    EXPECT_TRUE(screen.isAnimating());
    const double before = screen.ringSeconds();
    // This is a quarter of the 6.5-second ring cycle.
    clock.advance(1625ms);
    EXPECT_NEAR(screen.ringSeconds() - before, 1.625, 0.1);  // the manual wall clock moves in whole milliseconds per tick
    orvelle::testing::renderAndSave(screen, "onboarding-give-it-a-try");
    screen.hide();
    EXPECT_FALSE(screen.isAnimating());
    ui::MotionSettings motion;
    // The setting is attached and switched on while the screen is hidden, because the decision to
    // start the timer is made on showing.
    motion.attach(screen);
    motion.setReduceMotion(true);
    screen.show();
    EXPECT_FALSE(screen.isAnimating());
    motion.setReduceMotion(false);
    screen.page()->cta()->click();
    EXPECT_EQ(next, 1);
}

/*
 * Checks the correction script on its own against a manual clock, then the whole screen with its
 * rendering and its button. Time passes only through clock.advance, so each expected stage belongs
 * to an exact instant.
 */
#include "onboarding/VocabularyScreen.h"

#include "onboarding/SetupPage.h"
#include "testing/ManualClock.h"
#include "ui/testsupport/Screens.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using namespace std::chrono_literals;
using Stage = CorrectionsScript::Stage;

TEST(VocabularyScreen, ScriptAtInstants) {
    orvelle::testing::ManualClock clock;
    CorrectionsScript script(clock);
    script.start(false);
    struct Case {
        std::chrono::microseconds at;  // since the start
        std::array<Stage, 3> stages;
        int pill;
    };
    // The instants have to ascend, because the loop advances the clock by the difference to the
    // previous one. The first two cases pin the moment the first card appears, hidden at 359 ms
    // and heard at 360 ms.
    const QList<Case> cases = {
        {359us * 1000, {Stage::hidden, Stage::hidden, Stage::hidden}, 0},
        {360ms, {Stage::heard, Stage::hidden, Stage::hidden}, 0},
        {756ms, {Stage::struck, Stage::hidden, Stage::hidden}, 0},
        {1116ms, {Stage::corrected, Stage::hidden, Stage::hidden}, 0},
        {1368ms, {Stage::corrected, Stage::heard, Stage::hidden}, 0},
        {2124ms, {Stage::corrected, Stage::corrected, Stage::hidden}, 0},
        {3132ms, {Stage::corrected, Stage::corrected, Stage::corrected}, 0},
        {3492ms, {Stage::corrected, Stage::corrected, Stage::corrected}, 1},
        {3722400us, {Stage::corrected, Stage::corrected, Stage::corrected}, 2},
        {3909600us, {Stage::corrected, Stage::corrected, Stage::corrected}, 3},
    };
    std::chrono::microseconds now{0};
    for (const Case& c : cases) {
        clock.advance(c.at - now);
        now = c.at;
        EXPECT_EQ(script.stages(), c.stages) << now.count();
        EXPECT_EQ(script.pillParts(), c.pill) << now.count();
    }
}

TEST(VocabularyScreen, StoppingHaltsAndStartingReplaysReducedMotionAtOnce) {
    orvelle::testing::ManualClock clock;
    CorrectionsScript script(clock);
    script.start(false);
    // Falls between the strike at 756 ms and the correction at 1116 ms. The 10 s after the stop
    // would be enough to finish the script, so a first card that is still struck shows that it
    // halted.
    clock.advance(800ms);
    script.stop();
    clock.advance(10s);
    EXPECT_EQ(script.stages()[0], Stage::struck);
    EXPECT_EQ(script.stages()[1], Stage::hidden);
    // The clock is not advanced after this, so the final state has to be there at once.
    script.start(true);
    EXPECT_EQ(script.stages()[2], Stage::corrected);
    EXPECT_EQ(script.pillParts(), 3);
}

TEST(VocabularyScreen, RendersAStripOfBeats) {
    orvelle::testing::ManualClock clock;
    int next = 0;
    VocabularyScreen screen(clock, [&] { ++next; }, [] {});
    screen.script().start(false);
    screen.page()->setRevealElapsed(2);
    // The steps add up to 400, 800, 1200 and 4200 ms; the last lies beyond the third pill part at
    // 3909.6 ms.
    const QList<std::pair<std::chrono::milliseconds, QString>> beats = {
        {400ms, "heard"}, {400ms, "struck"}, {400ms, "corrected"}, {3000ms, "end"}};
    for (const auto& [step, name] : beats) {
        clock.advance(step);
        orvelle::testing::renderAndSave(screen, "onboarding-vocabulary-" + name);
    }
    screen.page()->cta()->click();
    EXPECT_EQ(next, 1);
}

/*
 * Checks the cleaned-up sentence in layers: its word tables, the wrapping arithmetic, the timing
 * of its beats, and the assembled screen. A manual clock drives the timed tests, so time moves
 * only when a test advances it and each beat can be checked to the millisecond. The screen test
 * also saves a picture of each beat it steps through.
 */
#include "onboarding/JustSayItScreen.h"

#include "onboarding/DictationCleanupText.h"
#include "onboarding/SetupPage.h"
#include "testing/ManualClock.h"
#include "ui/testsupport/Screens.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using namespace std::chrono_literals;
using Text = DictationCleanupText;
using Beat = Text::Beat;
using Wrap = Text::Wrap;

// The natural and fixed runs must split into the same 26 words, because an id is a word's index
// and has to mean the same word in both wraps. Only the line starts may differ: the natural wrap
// has none.
TEST(DictationCleanupText, BothSentencesSplitIntoTheSameWordsAndTheCleanOneKeepsTheirIds) {
    const auto natural = Text::splitWords(Text::naturalRuns);
    const auto fixed = Text::splitWords(Text::fixedRuns);
    ASSERT_EQ(natural.size(), 26);
    ASSERT_EQ(fixed.size(), 26);
    QStringList fixedStarts;
    for (qsizetype i = 0; i < 26; ++i) {
        EXPECT_EQ(natural[i].id, i);
        EXPECT_EQ(natural[i].text, fixed[i].text);
        EXPECT_EQ(natural[i].attached, fixed[i].attached) << i;
        EXPECT_FALSE(natural[i].startsLine);
        if (fixed[i].startsLine) fixedStarts << fixed[i].text;
    }
    EXPECT_EQ(fixedStarts, (QStringList{"the", "no", "and", "beforehand"}));
    // The comma after "beforehand" and the full stop after "yeah" stick to the word before.
    EXPECT_EQ(natural[23].text, ",");
    EXPECT_TRUE(natural[23].attached);
    EXPECT_TRUE(natural[23].isFiller);
    EXPECT_EQ(natural[24].text, "yeah");
    EXPECT_FALSE(natural[24].attached);
    EXPECT_TRUE(natural[25].attached);

    QList<int> ids;
    QStringList cleanStarts;
    for (const auto& w : Text::words(Wrap::fixed, Beat::clean)) {
        ids << w.id;
        EXPECT_FALSE(w.isFiller);
        if (w.startsLine) cleanStarts << w.text;
    }
    // Eleven of the 26 ids drop out and the rest keep their numbers instead of being renumbered.
    // Id 25, the full stop, now follows 22 directly, because 23 and 24 went with the fillers.
    EXPECT_EQ(ids, (QList<int>{2, 3, 4, 6, 7, 8, 9, 14, 15, 17, 19, 20, 21, 22, 25}));
    // The clean sentence has its own line starts, since the words it keeps break in other places
    // than the full one.
    EXPECT_EQ(cleanStarts, (QStringList{"Friday", "deck"}));
    for (const auto& w : Text::words(Wrap::natural, Beat::clean)) EXPECT_FALSE(w.startsLine);
    EXPECT_EQ(Text::words(Wrap::fixed, Beat::striking).size(), 26);
    EXPECT_EQ(Text::cleanText(), "Hey, can we move the sync to Friday morning? I'll send the deck beforehand.");
    EXPECT_EQ(Text::accessibleLabel(), "A spoken sentence arriving with its hesitations, then cleaned to: " + Text::cleanText());
    EXPECT_EQ(Text::beatFromRaw(4), Beat::clean);
    // Raw value 4 is the last beat, so 5 gives no value instead of wrapping round or clamping.
    EXPECT_EQ(Text::beatFromRaw(5), std::nullopt);
}

TEST(WordFlow, WrapsPastTheToleranceButNeverBeforeAnAttachedWord) {
    const WordFlow flow{5, 2, 0.5};
    using I = WordFlow::Item;
    struct Case {
        const char* name;
        std::optional<qreal> width;
        QList<I> items;
        QSizeF size;
    };
    // In the first case 20 + 5 + 25.5 = 50.5, just within 50 plus the tolerance, and the reported
    // width is held to 50. With 25.6 the sum is 50.6, so the word wraps and the height becomes 10
    // + 2 + 10 = 22. An attached word takes no gap and stays on its line even at 45 + 10 = 55.
    const QList<Case> cases = {
        {"overshoot by 0.5 stays", 50, {{{20, 10}}, {{25.5, 10}}}, {50, 10}},
        {"overshoot by 0.6 wraps", 50, {{{20, 10}}, {{25.6, 10}}}, {25.6, 22}},
        {"attached never wraps", 50, {{{45, 10}}, {{10, 10}, true}}, {50, 10}},
        {"a mark on the first word does nothing", 50, {{{10, 10}, false, true}}, {10, 10}},
        {"a mark later starts a line", std::nullopt, {{{10, 10}}, {{10, 12}, false, true}}, {10, 24}},
        {"no width is one line", std::nullopt, {{{100, 10}}, {{100, 10}}}, {205, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(flow.measure(c.width, c.items), c.size) << c.name;
    // The second word wraps to y = 20 + 10 + 2 = 32. The attached third follows it without a gap
    // at x = 10 + 25.6 = 35.6, though it runs past the right edge.
    const auto at = flow.place(QRectF(10, 20, 50, 100), {{{20, 10}}, {{25.6, 10}}, {{45, 10}, true}});
    EXPECT_EQ(at, (QList<QPointF>{{10, 20}, {10, 32}, {35.6, 32}}));
}

TEST(DictationCleanupText, BeatsLoopOnTheClockAndStopWithoutAFurtherBeat) {
    orvelle::testing::ManualClock clock;
    Text text({}, clock);
    text.start();
    struct Case {
        std::chrono::milliseconds at;
        Beat beat;
    };
    // Times are measured from start, with checks on both sides of some boundaries. The beats last
    // 400, 2000, 900, 440 and 2600 ms, so one loop takes 6340 ms and saying comes round again at
    // 6740.
    const QList<Case> cases = {{0ms, Beat::waiting},    {399ms, Beat::waiting}, {400ms, Beat::saying},
                               {2400ms, Beat::striking}, {3300ms, Beat::fading}, {3740ms, Beat::clean},
                               {6339ms, Beat::clean},    {6340ms, Beat::waiting}, {6740ms, Beat::saying}};
    std::chrono::milliseconds now{0};
    for (const Case& c : cases) {
        // The clock takes a step, not a time, so the previous case's time is subtracted: from 400
        // to 2400 it advances 2000 ms.
        clock.advance(c.at - now);
        now = c.at;
        EXPECT_EQ(text.beat(), c.beat) << now.count();
    }
    text.stop();
    clock.advance(20s);
    EXPECT_EQ(text.beat(), Beat::saying);
    EXPECT_FALSE(text.isRunning());
    // Starting again begins at waiting; it does not resume the beat held by stop.
    text.start();
    EXPECT_EQ(text.beat(), Beat::waiting);
}

TEST(JustSayItScreen, RendersTheCleanUpAndMovesOnWithNext) {
    orvelle::testing::ManualClock clock;
    int next = 0;
    JustSayItScreen screen(clock, [&] { ++next; });
    screen.sentence()->start();
    // These are steps from the beat before, adding up to 400, 2400, 3300 and 3740 ms, the moments
    // at which each beat begins.
    const QList<std::pair<std::chrono::milliseconds, QString>> beats = {
        {400ms, "saying"}, {2000ms, "striking"}, {900ms, "fading"}, {440ms, "clean"}};
    for (const auto& [step, name] : beats) {
        clock.advance(step);
        const QImage image = orvelle::testing::renderAndSave(screen, "onboarding-just-say-it-" + name);
        // The button's black plate, left of its label.
        const QRect button = screen.nextButton()->geometry();
        EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(image, QPointF(button.left() + 8, button.center().y())),
                                           Qt::black, 10)) << name.toStdString();
    }
    // In the clean beat the sentence breaks before "Friday" and "deck": three lines.
    const auto at = screen.sentence()->wordPositions();
    // Words on one line share exactly the same y, so the number of distinct values is the number
    // of lines.
    QSet<qreal> lines;
    for (const QPointF& p : at) lines.insert(p.y());
    EXPECT_EQ(lines.size(), 3);
    screen.nextButton()->click();
    EXPECT_EQ(next, 1);
}

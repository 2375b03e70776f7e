/*
 * Checks the row rules as plain functions: controls for each look, notice texts and their
 * precedence, the expanded area, and the cutout rule. The tests often change one field of the same
 * Inputs between checks, so earlier settings carry over until `in` is reset, and the order of the
 * lines matters.
 */
#include "notch/NotchRow.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::notch;
using namespace orvelle::notch::NotchRow;
using S = NotchState;
using C = Control;

TEST(NotchRow, ControlsPerLook) {
    NotchRow::Inputs in;
    in.showsTranslation = true;
    in.showsToneChip = true;
    // A chip is set but no live tag, so the plain listening look expects an empty right group.
    in.hasChip = true;
    in.microphones = 2;
    in.hasMicList = true;
    struct Case {
        S state;
        std::vector<C> left, right;
    } cases[] = {
        {S::listening, {C::meter}, {}},
        {S::listeningWithControls, {C::meter}, {C::useIt, C::discard}},
        {S::resting, {C::micSplit, C::optimise}, {C::translationChip, C::toneChip}},
        {S::restingAfterRewrite, {C::micSplit, C::optimise}, {C::undo, C::translationChip, C::toneChip}},
        {S::silent, {C::silentMark}, {}},
        {S::hoverExpanded, {C::micSplit}, {C::translationChip, C::toneChip}},
        {S::learnedWord, {}, {C::undoLearned}},
        {S::complete, {}, {}},
    };
    for (const auto& c : cases) {
        in.state = c.state;
        EXPECT_EQ(leftGroup(in), c.left) << qPrintable(toString(c.state));
        EXPECT_EQ(rightGroup(in), c.right) << qPrintable(toString(c.state));
    }
    // With one microphone the split button becomes the plain one, although the list action is
    // still set.
    in.microphones = 1;
    in.state = S::hoverExpanded;
    EXPECT_EQ(leftGroup(in), std::vector<C>{C::micButton});
    in.hasLiveTag = true;
    in.state = S::listeningWithControls;
    EXPECT_EQ(rightGroup(in), (std::vector<C>{C::liveTag, C::useIt, C::discard}));
    // Turning translation off hides the tag even though hasLiveTag stays true.
    in.showsTranslation = false;
    EXPECT_EQ(rightGroup(in), (std::vector<C>{C::useIt, C::discard}));
}

TEST(NotchRow, NoticeTextsAndIcons) {
    NotchRow::Inputs in;
    in.state = S::transcribing;
    EXPECT_EQ(noticeText(in), QStringLiteral("Transcribing\u2026"));
    in.waitingLine = QStringLiteral("Translating to French\u2026");
    EXPECT_EQ(noticeText(in), in.waitingLine);
    // The waiting line is still set, which shows that the slow notice wins over it.
    in.slowAnswerNotice = QStringLiteral("Taking longer than usual\u2026");
    EXPECT_EQ(noticeText(in), in.slowAnswerNotice);
    in.state = S::didNotCatch;
    // No failure message is set, so the standard text appears.
    EXPECT_EQ(noticeText(in), QStringLiteral("Didn't catch that, try again"));
    in.state = S::complete;
    in.landedLine = QStringLiteral("Couldn\u2019t translate the selected text");
    EXPECT_EQ(noticeText(in), in.landedLine);
    EXPECT_EQ(stateIcon(S::complete), Icon::successCheck);
    in.state = S::learnedWord;
    // This look has no standard text, and without a learned notice there is nothing to show.
    EXPECT_FALSE(noticeText(in));
    in.state = S::silent;
    EXPECT_FALSE(noticeText(in));
    EXPECT_EQ(stateIcon(S::transcribing), Icon::spinner);
    EXPECT_EQ(stateIcon(S::optimizing), Icon::breathingGlyph);
    EXPECT_EQ(lineIdentity(S::didNotCatch), QStringLiteral("line-didNotCatch"));
}

TEST(NotchRow, LineBranchAndExpandedArea) {
    NotchRow::Inputs in;
    in.state = S::complete;
    // The open tone chooser switches the line off, which lets expandedArea() get past its first
    // check.
    in.isToneOpen = true;
    in.height = 80;
    EXPECT_FALSE(showsLine(in));
    EXPECT_EQ(expandedArea(in), Area::caption);  // tone chips need an open-able look
    in.state = S::resting;
    EXPECT_EQ(expandedArea(in), Area::toneChips);
    // The tone chooser is still open, so this proves that the microphone list comes first.
    in.isMicOpen = true;
    EXPECT_EQ(expandedArea(in), Area::microphoneList);
    // One below the limit of 80, with both menus still open.
    in.height = 79;
    EXPECT_EQ(expandedArea(in), Area::none);
    in = {};
    in.state = S::hoverExpanded;
    in.height = 80;
    in.showsTranslation = true;
    in.isListOpen = true;
    EXPECT_EQ(expandedArea(in), Area::translationTargets);
    // An offset line alone closes the area; the list is still open and the height still 80.
    in.lineY = 10;
    EXPECT_EQ(expandedArea(in), Area::none);

    in = {};
    in.state = S::learnedWord;
    EXPECT_TRUE(showsTopRowAboveLine(in));
    in.hasLanguageNotice = true;
    in.suggestionPending = true;
    EXPECT_FALSE(showsTopRowAboveLine(in));
    EXPECT_EQ(lineControls(in), std::vector<C>{C::addLanguage});
    // suggestionPending is still true, but it counts only in learnedWord, so retry is the sole
    // control.
    in.state = S::didNotCatch;
    in.canRetry = true;
    EXPECT_EQ(lineControls(in), std::vector<C>{C::retry});
}

TEST(NotchRow, LeftGroupHugsTheCutoutUntilALiveChipExists) {
    NotchRow::Inputs in;
    in.state = S::resting;
    EXPECT_TRUE(leftHugsCutout(in));
    in.showsTranslation = true;
    in.hasChip = true;
    EXPECT_FALSE(leftHugsCutout(in));
    // The chip is gone here, so the false result comes from the look alone.
    in.state = S::hoverExpanded;
    in.hasChip = false;
    EXPECT_FALSE(leftHugsCutout(in));
}

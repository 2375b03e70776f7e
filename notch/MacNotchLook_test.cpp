/*
 * Table-driven tests of how the strip picks the state it shows and of the state enum's text form
 * and groups. Each table row starts from a default look, changes a few fields and compares state()
 * with one expected value. Rows that set two competing fields pin the order of the rules, so
 * reordering them should make a row fail here. The second test ties the enum to its strings and
 * checks a sample of the group predicates.
 */
#include "notch/MacNotchLook.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvelle;
using S = MacNotchState;

// The default look has hasCollapsed set, so rows that leave it alone check the collapsed strip,
// and rows about an open strip clear it first. "failed" also raises the copied notice and still
// expects didNotCatch, which proves that failure ranks higher. In "discarded", discardCount 1
// against seenDiscards 0 hides a completion that hasTranscripts alone would show.
TEST(MacNotchLook, FirstRuleThatAppliesWins) {
    struct Case {
        const char* name;
        std::function<void(MacNotchLook&)> set;
        S expected;
    } cases[] = {
        {"listening", [](MacNotchLook& l) { l.phase = MacNotchPhase::listening(); }, S::listening},
        {"hands-free", [](MacNotchLook& l) { l.phase = MacNotchPhase::listening(); l.isClickStarted = true; }, S::listeningWithControls},
        {"transcribing", [](MacNotchLook& l) { l.phase = MacNotchPhase::transcribing(); }, S::transcribing},
        {"optimizing", [](MacNotchLook& l) { l.phase = MacNotchPhase::transcribing(); l.lastWasOptimise = true; }, S::optimizing},
        {"failed", [](MacNotchLook& l) { l.phase = MacNotchPhase::failed("x"); l.isCopiedNotice = true; }, S::didNotCatch},
        {"delivering", [](MacNotchLook& l) { l.isDelivering = true; l.hasTranscripts = true; }, S::transcribing},
        {"holding", [](MacNotchLook& l) { l.holdingBeat = true; l.lastWasOptimise = true; }, S::optimizing},
        {"selection translating", [](MacNotchLook& l) { l.selectionWork = MacNotchSelectionWork::translating; }, S::transcribing},
        {"selection failed", [](MacNotchLook& l) { l.selectionWork = MacNotchSelectionWork::ended; l.isCopiedNotice = true; }, S::complete},
        {"copied", [](MacNotchLook& l) { l.isCopiedNotice = true; l.hasTranscripts = true; }, S::copiedToClipboard},
        {"complete", [](MacNotchLook& l) { l.hasTranscripts = true; }, S::complete},
        {"optimized", [](MacNotchLook& l) { l.lastWasOptimise = true; l.hasRewritten = true; }, S::optimized},
        {"discarded", [](MacNotchLook& l) { l.hasTranscripts = true; l.discardCount = 1; }, S::silent},
        {"reported", [](MacNotchLook& l) { l.hasTranscripts = true; l.hasReportedCompletion = true; l.isPointerOver = true; }, S::hoverExpanded},
        {"lesson", [](MacNotchLook& l) { l.isOptimiseLesson = true; }, S::resting},
        {"lesson undo", [](MacNotchLook& l) { l.isOptimiseLesson = true; l.canUndoRewrite = true; }, S::restingAfterRewrite},
        {"collapsed offer", [](MacNotchLook& l) { l.isPointerOver = true; l.hasSelection = true; }, S::resting},
        {"collapsed text", [](MacNotchLook& l) { l.isPointerOver = true; l.hasTextToShow = true; }, S::resting},
        {"collapsed away", [](MacNotchLook& l) { l.hasTextToShow = true; l.hasLearnedNotice = true; }, S::silent},
        {"learned", [](MacNotchLook& l) { l.hasCollapsed = false; l.hasLearnedNotice = true; l.canUndoRewrite = true; }, S::learnedWord},
        {"undo", [](MacNotchLook& l) { l.hasCollapsed = false; l.canUndoRewrite = true; }, S::restingAfterRewrite},
        {"selection unshown", [](MacNotchLook& l) { l.hasCollapsed = false; l.hasSelection = true; l.onboarded = true; }, S::silent},
        {"selection shown", [](MacNotchLook& l) { l.hasCollapsed = false; l.hasSelection = true; l.selectionShown = true; }, S::resting},
        {"text to show", [](MacNotchLook& l) { l.hasCollapsed = false; l.hasTextToShow = true; }, S::resting},
        {"not onboarded", [](MacNotchLook& l) { l.hasCollapsed = false; }, S::restingDictation},
        {"expanded hover", [](MacNotchLook& l) { l.hasCollapsed = false; l.onboarded = true; l.isPointerOver = true; }, S::hoverExpanded},
    };
    // A fresh look for each row keeps one row's fields from leaking into the next, and the row
    // name in the message tells which rule broke.
    for (const auto& c : cases) {
        MacNotchLook look;
        c.set(look);
        EXPECT_EQ(look.state(), c.expected) << c.name;
    }
}

// The round trip walks MacNotchStates::all, so a new state is covered only once it is added to
// that array too.
TEST(MacNotchState, TextFormAndGroups) {
    for (const S s : MacNotchStates::all) EXPECT_EQ(fromString<MacNotchState>(toString(s)), s);
    EXPECT_EQ(toString(S::didNotCatch), QStringLiteral("didNotCatch"));
    // Parsing is case-sensitive: a capital first letter yields no value.
    EXPECT_FALSE(fromString<MacNotchState>(u"DidNotCatch"));
    EXPECT_TRUE(MacNotchStates::isLive(S::transcribing));
    // Transcribing is live without speaking: the effects are on screen but do not follow the
    // voice.
    EXPECT_FALSE(MacNotchStates::isSpeaking(S::transcribing));
    EXPECT_TRUE(MacNotchStates::isOpenable(S::copiedToClipboard));
    EXPECT_TRUE(MacNotchStates::isNotice(S::learnedWord));
    EXPECT_FALSE(MacNotchStates::isNotice(S::silent));
}

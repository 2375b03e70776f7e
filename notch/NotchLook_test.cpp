/*
 * Pins which NotchState a NotchLook resolves to when several of its flags are set at once, and
 * separately the text form and the grouping of the states. The precedence test is a table: each
 * row changes a few fields of a fresh look, and state() is compared with the expected result. The
 * second test works on NotchState values alone and needs no look.
 */
#include "notch/NotchLook.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvelle;
using namespace orvelle::notch;
using S = NotchState;

// Rows that set two competing flags pin the order of the rules: a failed phase beats the copied
// notice, the copied notice beats hasTranscripts, and a discardCount of 1 silences a transcript
// that would otherwise show as complete. Rows for the opened-out strip set hasCollapsed to false
// themselves.
TEST(NotchLook, FirstRuleThatAppliesWins) {
    struct Case {
        const char* name;
        // A setter instead of a finished look, so a row names just the fields that differ from the
        // defaults.
        std::function<void(NotchLook&)> set;
        S expected;
    } cases[] = {
        {"listening", [](NotchLook& l) { l.phase = NotchPhase::listening(); }, S::listening},
        {"hands-free", [](NotchLook& l) { l.phase = NotchPhase::listening(); l.isClickStarted = true; }, S::listeningWithControls},
        {"transcribing", [](NotchLook& l) { l.phase = NotchPhase::transcribing(); }, S::transcribing},
        {"optimizing", [](NotchLook& l) { l.phase = NotchPhase::transcribing(); l.lastWasOptimise = true; }, S::optimizing},
        {"failed", [](NotchLook& l) { l.phase = NotchPhase::failed("x"); l.isCopiedNotice = true; }, S::didNotCatch},
        {"delivering", [](NotchLook& l) { l.isDelivering = true; l.hasTranscripts = true; }, S::transcribing},
        {"holding", [](NotchLook& l) { l.holdingBeat = true; l.lastWasOptimise = true; }, S::optimizing},
        {"selection translating", [](NotchLook& l) { l.selectionWork = NotchSelectionWork::translating; }, S::transcribing},
        {"selection failed", [](NotchLook& l) { l.selectionWork = NotchSelectionWork::ended; l.isCopiedNotice = true; }, S::complete},
        {"copied", [](NotchLook& l) { l.isCopiedNotice = true; l.hasTranscripts = true; }, S::copiedToClipboard},
        {"complete", [](NotchLook& l) { l.hasTranscripts = true; }, S::complete},
        {"optimized", [](NotchLook& l) { l.lastWasOptimise = true; l.hasRewritten = true; }, S::optimized},
        {"discarded", [](NotchLook& l) { l.hasTranscripts = true; l.discardCount = 1; }, S::silent},
        {"reported", [](NotchLook& l) { l.hasTranscripts = true; l.hasReportedCompletion = true; l.isPointerOver = true; }, S::hoverExpanded},
        {"lesson", [](NotchLook& l) { l.isOptimiseLesson = true; }, S::resting},
        {"lesson undo", [](NotchLook& l) { l.isOptimiseLesson = true; l.canUndoRewrite = true; }, S::restingAfterRewrite},
        {"collapsed offer", [](NotchLook& l) { l.isPointerOver = true; l.hasSelection = true; }, S::resting},
        {"collapsed text", [](NotchLook& l) { l.isPointerOver = true; l.hasTextToShow = true; }, S::resting},
        {"collapsed away", [](NotchLook& l) { l.hasTextToShow = true; l.hasLearnedNotice = true; }, S::silent},
        {"learned", [](NotchLook& l) { l.hasCollapsed = false; l.hasLearnedNotice = true; l.canUndoRewrite = true; }, S::learnedWord},
        {"undo", [](NotchLook& l) { l.hasCollapsed = false; l.canUndoRewrite = true; }, S::restingAfterRewrite},
        {"selection unshown", [](NotchLook& l) { l.hasCollapsed = false; l.hasSelection = true; l.onboarded = true; }, S::silent},
        {"selection shown", [](NotchLook& l) { l.hasCollapsed = false; l.hasSelection = true; l.selectionShown = true; }, S::resting},
        {"text to show", [](NotchLook& l) { l.hasCollapsed = false; l.hasTextToShow = true; }, S::resting},
        {"not onboarded", [](NotchLook& l) { l.hasCollapsed = false; }, S::restingDictation},
        {"expanded hover", [](NotchLook& l) { l.hasCollapsed = false; l.onboarded = true; l.isPointerOver = true; }, S::hoverExpanded},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so flags set by one row can't leak into the next.
        NotchLook look;
        c.set(look);
        // The rows share this one assertion, so the name is what tells them apart in a failure;
        // EXPECT lets the remaining rows run.
        EXPECT_EQ(look.state(), c.expected) << c.name;
    }
}

TEST(NotchState, TextFormAndGroups) {
    // A round trip through text: two states sharing a name, or a name that doesn't parse, would
    // fail here.
    for (const S s : NotchStates::all) EXPECT_EQ(fromString<NotchState>(toString(s)), s);
    EXPECT_EQ(toString(S::didNotCatch), QStringLiteral("didNotCatch"));
    // Parsing is case-sensitive, so a capital D gives no value.
    EXPECT_FALSE(fromString<NotchState>(u"DidNotCatch"));
    EXPECT_TRUE(NotchStates::isLive(S::transcribing));
    // Live is wider than speaking: transcribing belongs to the first group but not the second.
    EXPECT_FALSE(NotchStates::isSpeaking(S::transcribing));
    EXPECT_TRUE(NotchStates::isOpenable(S::copiedToClipboard));
    EXPECT_TRUE(NotchStates::isNotice(S::learnedWord));
    EXPECT_FALSE(NotchStates::isNotice(S::silent));
}

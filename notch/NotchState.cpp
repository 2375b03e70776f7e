/*
 * Gives each look its text name and sorts the looks into groups that the row and the strip branch
 * on. Parsing searches the `all` table through toString(), so the two directions agree as long as
 * a new look is added to the enum, the switch and the table.
 */
#include "notch/NotchState.h"

namespace orvelle::notch {

namespace {
using S = NotchState;
}

QString toString(NotchState state) {
    switch (state) {
    case S::listening: return QStringLiteral("listening");
    case S::listeningWithControls: return QStringLiteral("listeningWithControls");
    case S::transcribing: return QStringLiteral("transcribing");
    case S::complete: return QStringLiteral("complete");
    case S::resting: return QStringLiteral("resting");
    case S::restingAfterRewrite: return QStringLiteral("restingAfterRewrite");
    case S::silent: return QStringLiteral("silent");
    case S::hoverExpanded: return QStringLiteral("hoverExpanded");
    case S::restingDictation: return QStringLiteral("restingDictation");
    case S::optimizing: return QStringLiteral("optimizing");
    case S::optimized: return QStringLiteral("optimized");
    case S::didNotCatch: return QStringLiteral("didNotCatch");
    case S::learnedWord: return QStringLiteral("learnedWord");
    case S::copiedToClipboard: return QStringLiteral("copiedToClipboard");
    }
    // Reached only by a value outside the enum, which gives an empty string.
    return {};
}

std::optional<NotchState> enumFromString(QStringView text, std::type_identity<NotchState>) {
    // The match is exact, including case.
    for (const S s : NotchStates::all)
        if (toString(s) == text) return s;
    return std::nullopt;
}

namespace NotchStates {

// Transcribing counts as live but not as speaking.
bool isLive(S s) { return s == S::listening || s == S::listeningWithControls || s == S::transcribing; }
bool isSpeaking(S s) { return s == S::listening || s == S::listeningWithControls; }
// The default keeps a look out of this group until it is listed here.
bool isNotice(S s) {
    switch (s) {
    case S::transcribing: case S::complete: case S::optimizing: case S::optimized: case S::didNotCatch:
    case S::learnedWord: case S::copiedToClipboard: return true;
    default: return false;
    }
}
// copiedToClipboard is both a notice and openable, so the groups are not exclusive.
bool isOpenable(S s) {
    return s == S::resting || s == S::restingAfterRewrite || s == S::hoverExpanded || s == S::restingDictation ||
           s == S::copiedToClipboard;
}
bool isResting(S s) { return s == S::resting || s == S::restingAfterRewrite || s == S::restingDictation; }
bool isCompletion(S s) { return s == S::complete || s == S::optimized; }

}  // namespace NotchStates

}  // namespace orvelle::notch

/*
 * Turns the flags of NotchLook into one NotchState by a chain of early returns, so a rule's place
 * is its priority. A phase other than idle comes first, then running work, finished results and
 * notices, and last the pointer's hover or silent look.
 */
#include "notch/NotchLook.h"

namespace orvelle::notch {

NotchState NotchLook::state() const {
    using S = NotchState;
    using K = NotchPhase::Kind;
    const S busy = lastWasOptimise ? S::optimizing : S::transcribing;
    switch (phase.kind) {
    case K::listening: return isClickStarted ? S::listeningWithControls : S::listening;
    case K::transcribing: return busy;
    case K::failed: return S::didNotCatch;
    case K::idle: break;
    }
    if (isDelivering || holdingBeat) return busy;
    if (selectionWork == NotchSelectionWork::translating) return S::transcribing;
    if (selectionWork == NotchSelectionWork::ended) return S::complete;
    if (isCopiedNotice) return S::copiedToClipboard;
    if (!hasReportedCompletion && discardCount == seenDiscards) {
        if (lastWasOptimise && hasRewritten) return S::optimized;
        if (!lastWasOptimise && hasTranscripts) return S::complete;
    }
    if (isOptimiseLesson) return canUndoRewrite ? S::restingAfterRewrite : S::resting;
    const S idle = isPointerOver ? S::hoverExpanded : S::silent;
    // A collapsed strip ends the chain here, so the learned notice, undo and onboarding rules
    // below need hasCollapsed to be false.
    if (hasCollapsed) return isPointerOver && (hasSelection || hasTextToShow) ? S::resting : idle;
    if (hasLearnedNotice) return S::learnedWord;
    if (canUndoRewrite) return S::restingAfterRewrite;
    if (hasSelection && selectionShown) return S::resting;
    if (hasTextToShow) return S::resting;
    if (!onboarded) return S::restingDictation;
    return idle;
}

}  // namespace orvelle::notch

#pragma once

#include "notch/MacNotchState.h"

#include <optional>

namespace orvelle {

// The dictation phase as the strip sees it.
struct MacNotchPhase {
    enum class Kind { idle, listening, transcribing, failed };
    Kind kind = Kind::idle;
    QString message;  // failed only
    static MacNotchPhase idle() { return {}; }
    static MacNotchPhase listening() { return {Kind::listening, {}}; }
    static MacNotchPhase transcribing() { return {Kind::transcribing, {}}; }
    static MacNotchPhase failed(QString m) { return {Kind::failed, std::move(m)}; }
    friend bool operator==(const MacNotchPhase&, const MacNotchPhase&) = default;
};

// The translation of a selection, as far as the look is concerned.
enum class MacNotchSelectionWork { none, translating, ended };

// Everything the strip's look is derived from; the first rule that applies wins.
struct MacNotchLook {
    MacNotchPhase phase;
    bool isClickStarted = false;
    bool isDelivering = false;
    bool holdingBeat = false;
    bool lastWasOptimise = false;
    MacNotchSelectionWork selectionWork = MacNotchSelectionWork::none;
    bool isCopiedNotice = false;
    bool hasReportedCompletion = false;
    long long discardCount = 0;
    long long seenDiscards = 0;
    bool hasRewritten = false;
    bool hasTranscripts = false;
    bool isOptimiseLesson = false;
    bool canUndoRewrite = false;
    bool hasCollapsed = true;
    bool isPointerOver = false;
    bool hasSelection = false;
    bool selectionShown = false;
    bool hasTextToShow = false;
    bool hasLearnedNotice = false;
    bool onboarded = false;

    MacNotchState state() const;
};

}  // namespace orvelle

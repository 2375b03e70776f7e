#pragma once

#include "notch/NotchState.h"

#include <optional>

namespace orvelle::notch {

// The dictation phase as the strip sees it.
struct NotchPhase {
    enum class Kind { idle, listening, transcribing, failed };
    Kind kind = Kind::idle;
    QString message;  // failed only
    static NotchPhase idle() { return {}; }
    static NotchPhase listening() { return {Kind::listening, {}}; }
    static NotchPhase transcribing() { return {Kind::transcribing, {}}; }
    static NotchPhase failed(QString m) { return {Kind::failed, std::move(m)}; }
    friend bool operator==(const NotchPhase&, const NotchPhase&) = default;
};

// The translation of a selection, as far as the look is concerned.
enum class NotchSelectionWork { none, translating, ended };

// Everything the strip's look is derived from; the first rule that applies wins.
struct NotchLook {
    NotchPhase phase;
    bool isClickStarted = false;
    bool isDelivering = false;
    bool holdingBeat = false;
    bool lastWasOptimise = false;
    NotchSelectionWork selectionWork = NotchSelectionWork::none;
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

    NotchState state() const;
};

}  // namespace orvelle::notch

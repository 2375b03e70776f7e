#pragma once

#include "core/EnumText.h"

#include <QString>

namespace orvelle::notch {

// What the strip at the top of the screen shows at one moment.
enum class NotchState {
    listening,
    listeningWithControls,
    transcribing,
    complete,
    resting,
    restingAfterRewrite,
    silent,
    hoverExpanded,
    restingDictation,
    optimizing,
    optimized,
    didNotCatch,
    learnedWord,
    copiedToClipboard,
};

QString toString(NotchState state);
std::optional<NotchState> enumFromString(QStringView text, std::type_identity<NotchState>);

namespace NotchStates {

inline constexpr NotchState all[] = {
    NotchState::listening,       NotchState::listeningWithControls, NotchState::transcribing,
    NotchState::complete,        NotchState::resting,               NotchState::restingAfterRewrite,
    NotchState::silent,          NotchState::hoverExpanded,         NotchState::restingDictation,
    NotchState::optimizing,      NotchState::optimized,             NotchState::didNotCatch,
    NotchState::learnedWord,     NotchState::copiedToClipboard,
};

// The voice effects and the lit edge are shown.
bool isLive(NotchState s);
// The effects move with the voice.
bool isSpeaking(NotchState s);
// The row shows a one-line notice instead of its controls (while the tone chooser is closed).
bool isNotice(NotchState s);
// The microphone list, translation targets and tone chips may open under the row.
bool isOpenable(NotchState s);
bool isResting(NotchState s);
bool isCompletion(NotchState s);  // complete or optimized

}  // namespace NotchStates

}  // namespace orvelle::notch

#pragma once

#include "core/EnumText.h"

#include <QString>

namespace orvelle {

// What the strip at the top of the screen shows at one moment.
enum class MacNotchState {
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

QString toString(MacNotchState state);
template <>
std::optional<MacNotchState> fromString<MacNotchState>(QStringView text);

namespace MacNotchStates {

inline constexpr MacNotchState all[] = {
    MacNotchState::listening,       MacNotchState::listeningWithControls, MacNotchState::transcribing,
    MacNotchState::complete,        MacNotchState::resting,               MacNotchState::restingAfterRewrite,
    MacNotchState::silent,          MacNotchState::hoverExpanded,         MacNotchState::restingDictation,
    MacNotchState::optimizing,      MacNotchState::optimized,             MacNotchState::didNotCatch,
    MacNotchState::learnedWord,     MacNotchState::copiedToClipboard,
};

// The voice effects and the lit edge are shown.
bool isLive(MacNotchState s);
// The effects move with the voice.
bool isSpeaking(MacNotchState s);
// The row shows a one-line notice instead of its controls (while the tone chooser is closed).
bool isNotice(MacNotchState s);
// The microphone list, translation targets and tone chips may open under the row.
bool isOpenable(MacNotchState s);
bool isResting(MacNotchState s);
bool isCompletion(MacNotchState s);  // complete or optimized

}  // namespace MacNotchStates

}  // namespace orvelle

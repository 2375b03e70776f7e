#pragma once

#include "notch/NotchState.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvelle::notch {

// What the strip's control row shows in each look: its controls, its notice line and the area that
// opens under it. Pure rules; the painted row reads them.
namespace NotchRow {

enum class Control {
    meter,
    micSplit,
    micButton,
    optimise,
    silentMark,
    liveTag,
    useIt,
    discard,
    undo,
    undoLearned,
    translationChip,
    toneChip,
    retry,
    addLanguage,
};

enum class Icon { spinner, breathingGlyph, warning, successCheck };

enum class Area { none, microphoneList, translationTargets, toneChips, caption };

struct Inputs {
    NotchState state = NotchState::silent;
    qreal height = 0;
    qreal lineY = 0;
    bool isToneOpen = false;
    bool isMicOpen = false;
    bool showsTranslation = false;
    bool showsToneChip = false;
    bool showsMic = true;
    bool hasChip = false;         // a translation chip exists
    bool hasLiveTag = false;      // a live translation tag text exists
    bool isListOpen = false;      // the translation target list
    bool hasLanguageNotice = false;
    bool suggestionPending = false;  // the language notice offers "Add"
    bool canRetry = false;        // a retry action is set
    int microphones = 0;
    bool hasMicList = false;      // a microphone-list action is set
    std::optional<QString> slowAnswerNotice;
    std::optional<QString> waitingLine;
    std::optional<QString> landedLine;
    std::optional<QString> failureMessage;
    std::optional<QString> learnedNotice;
    bool copiedIntoTerminal = false;
};

// The notice line replaces the controls.
bool showsLine(const Inputs& in);
// In learnedWord for a learned word, the top row stays above the line.
bool showsTopRowAboveLine(const Inputs& in);
bool listOpen(const Inputs& in);
std::vector<Control> leftGroup(const Inputs& in);
std::vector<Control> rightGroup(const Inputs& in);
// The controls at the end of the notice line.
std::vector<Control> lineControls(const Inputs& in);
std::optional<QString> noticeText(const Inputs& in);
Icon stateIcon(NotchState state);
Area expandedArea(const Inputs& in);
// With a cutout, the left group hugs the cutout in the resting looks unless a live translation chip
// exists.
bool leftHugsCutout(const Inputs& in);
// The line's identity: "line-" and the look.
QString lineIdentity(NotchState state);

}  // namespace NotchRow

}  // namespace orvelle::notch

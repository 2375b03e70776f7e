/*
 * Decides from one Inputs value what the control row shows: the controls left and right, the
 * notice line with its icon, and the area opened below. The functions keep no state, so the same
 * inputs give the same answer. showsLine() is the main switch, and expandedArea() builds on it, on
 * listOpen() and on noticeText().
 */
#include "notch/NotchRow.h"

#include "notch/NotchGeometry.h"

namespace orvelle::notch::NotchRow {

namespace {
using S = NotchState;
}

// An open tone chooser suppresses the line, so a notice look can then carry its text as a caption
// in expandedArea().
bool showsLine(const Inputs& in) { return NotchStates::isNotice(in.state) && !in.isToneOpen; }

bool showsTopRowAboveLine(const Inputs& in) { return in.state == S::learnedWord && !in.hasLanguageNotice; }

bool listOpen(const Inputs& in) { return in.showsTranslation && in.isListOpen && NotchStates::isOpenable(in.state); }

std::vector<Control> leftGroup(const Inputs& in) {
    // The split button needs both a list action and a second microphone to choose from; otherwise
    // the plain button is used.
    const Control mic = in.hasMicList && in.microphones >= 2 ? Control::micSplit : Control::micButton;
    switch (in.state) {
    case S::listening:
    case S::listeningWithControls: return {Control::meter};
    case S::resting:
    case S::restingAfterRewrite:
        if (in.showsMic) return {mic, Control::optimise};
        return {Control::optimise};
    case S::silent: return {Control::silentMark};
    case S::hoverExpanded:
    case S::restingDictation: return {mic};
    default: return {};
    }
}

std::vector<Control> rightGroup(const Inputs& in) {
    std::vector<Control> out;
    // The live tag belongs to the listening looks and the chip to the resting and hover looks, so
    // the two are not shown together.
    const bool tag = in.showsTranslation && in.hasLiveTag;
    const bool chip = in.showsTranslation && in.hasChip;
    const auto chips = [&] {
        if (chip) out.push_back(Control::translationChip);
        if (in.showsToneChip) out.push_back(Control::toneChip);
    };
    switch (in.state) {
    case S::listening:
        if (tag) out.push_back(Control::liveTag);
        break;
    case S::listeningWithControls:
        if (tag) out.push_back(Control::liveTag);
        out.push_back(Control::useIt);
        out.push_back(Control::discard);
        break;
    case S::resting:
    case S::hoverExpanded:
    case S::restingDictation: chips(); break;
    case S::restingAfterRewrite:
        // Undo goes in first, so it stands before the chips.
        out.push_back(Control::undo);
        chips();
        break;
    case S::learnedWord: out.push_back(Control::undoLearned); break;
    default: break;
    }
    return out;
}

std::vector<Control> lineControls(const Inputs& in) {
    if (in.state == S::learnedWord && in.suggestionPending) return {Control::addLanguage};
    if (in.state == S::didNotCatch && in.canRetry) return {Control::retry};
    return {};
}

std::optional<QString> noticeText(const Inputs& in) {
    switch (in.state) {
    case S::transcribing:
        // The slow-answer notice outranks the waiting line, and the fixed text is the last resort.
        if (in.slowAnswerNotice) return in.slowAnswerNotice;
        if (in.waitingLine) return in.waitingLine;
        return NotchGeometry::transcribingText;
    case S::complete:
        if (in.landedLine) return in.landedLine;
        return NotchGeometry::completeText;
    case S::optimizing: return NotchGeometry::optimizingText;
    case S::optimized: return NotchGeometry::optimizedText;
    case S::didNotCatch: return in.failureMessage ? in.failureMessage : NotchGeometry::didNotCatchText;
    // Has no fallback text, so the result can be empty in this look.
    case S::learnedWord: return in.learnedNotice;
    case S::copiedToClipboard: return NotchGeometry::copiedText(in.copiedIntoTerminal);
    default: return std::nullopt;
    }
}

Icon stateIcon(NotchState s) {
    switch (s) {
    case S::transcribing: return Icon::spinner;
    case S::optimizing: return Icon::breathingGlyph;
    case S::didNotCatch: return Icon::warning;
    // Looks without a notice also land here, so the icon means something only when a notice is
    // shown.
    default: return Icon::successCheck;
    }
}

Area expandedArea(const Inputs& in) {
    // Nothing opens while the line is showing, while the line is offset, or below a height of 80;
    // exactly 80 is enough.
    if (showsLine(in) || in.lineY != 0 || in.height < 80) return Area::none;
    const bool openable = NotchStates::isOpenable(in.state);
    // The order is the priority when several are open: microphones, translation targets, tone
    // chips, then the caption. The target list also gives way to an open tone chooser.
    if (in.isMicOpen && openable) return Area::microphoneList;
    if (listOpen(in) && !in.isToneOpen) return Area::translationTargets;
    if (in.isToneOpen && openable) return Area::toneChips;
    // Reached for example by `complete` with the tone chooser open: the line is off and the look
    // is not openable, so its text becomes the caption.
    return noticeText(in) ? Area::caption : Area::none;
}

bool leftHugsCutout(const Inputs& in) {
    const bool liveChip = in.showsTranslation && in.hasChip;
    return (in.state == S::resting || in.state == S::restingAfterRewrite) && !liveChip;
}

QString lineIdentity(NotchState state) { return QStringLiteral("line-") + toString(state); }

}  // namespace orvelle::notch::NotchRow

/*
 * Adapts the dictation controller to the interface the strip reads. The getters ask the controller
 * on each call, so the only state kept here is the last phase reported, which lets a phase change
 * go out as a pair of old and new. The controller's remaining change signals are forwarded,
 * several of them folded into one general signal. Control flows back at one point, where the strip
 * sets the controller's phase to idle.
 */
#include "app/AppNotchDictation.h"

#include "dictation/Dictation.h"

namespace orvelle::app {

using dictation::DictationPhase;
using dictation::Dictation;

AppNotchDictation::AppNotchDictation(Dictation& controller, speech::Microphones& microphones, QObject* parent)
    : notch::NotchDictationSource(parent), controller_(controller), microphones_(microphones),
      last_(toNotch(controller.phase())) {
    // The comparison is made on translated phases, so a controller signal that changes nothing for
    // the strip is dropped: failed("one") set twice is reported once, while failed("one") followed
    // by failed("two") is reported twice. last_ is updated before the emit, so a slot that changes
    // the phase again still gets the right old value.
    connect(&controller_, &Dictation::phaseChanged, this, [this] {
        const notch::NotchPhase now = toNotch(controller_.phase());
        if (now == last_) return;
        const notch::NotchPhase before = std::exchange(last_, now);
        emit phaseChanged(before, now);
    });
    connect(&controller_, &Dictation::discardCountChanged, this,
            [this] { emit discardCountChanged(controller_.discardCount()); });
    connect(&controller_, &Dictation::levelChanged, this, &notch::NotchDictationSource::levelChanged);
    // The signals in this list must share one signature, or the loop variable's type cannot be
    // deduced. A signal with arguments needs a connect of its own.
    for (auto signal : {&Dictation::isClickStartedChanged, &Dictation::isDeliveringChanged,
                        &Dictation::transcriptsChanged, &Dictation::rewrittenChanged,
                        &Dictation::canUndoRewriteChanged, &Dictation::hasTextToShowChanged,
                        &Dictation::isAnswerSlowChanged})
        connect(&controller_, signal, this, &notch::NotchDictationSource::changed);
}

notch::NotchPhase AppNotchDictation::toNotch(const DictationPhase& phase) {
    switch (phase.kind) {
    case DictationPhase::Kind::idle: return notch::NotchPhase::idle();
    case DictationPhase::Kind::listening: return notch::NotchPhase::listening();
    case DictationPhase::Kind::transcribing: return notch::NotchPhase::transcribing();
    case DictationPhase::Kind::failed: return notch::NotchPhase::failed(phase.message);
    }
    // Reached only for a kind outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return notch::NotchPhase::idle();
}

notch::NotchPhase AppNotchDictation::phase() const { return toNotch(controller_.phase()); }
bool AppNotchDictation::isClickStarted() const { return controller_.isClickStarted(); }
bool AppNotchDictation::isDelivering() const { return controller_.isDelivering(); }
bool AppNotchDictation::isOptimiseMode() const { return controller_.mode() == UtteranceMode::optimise; }
bool AppNotchDictation::hasTranscripts() const { return !controller_.transcripts().isEmpty(); }
// Tests for presence, not content: a rewrite that is an empty text still counts.
bool AppNotchDictation::hasRewritten() const { return controller_.rewritten().has_value(); }
long long AppNotchDictation::discardCount() const { return controller_.discardCount(); }
bool AppNotchDictation::canUndoRewrite() const { return controller_.canUndoRewrite(); }
bool AppNotchDictation::hasTextToShow() const { return controller_.hasTextToShow(); }
double AppNotchDictation::level() const { return controller_.level(); }
bool AppNotchDictation::isAnswerSlow() const { return controller_.isAnswerSlow(); }
// The change comes back through the controller's phaseChanged signal, so last_ follows it and
// listeners hear of it like any other.
void AppNotchDictation::setPhaseIdle() { controller_.setPhase(DictationPhase::idle()); }

}  // namespace orvelle::app

/*
 * Adapts the dictation controller and the push-to-talk shortcut to the interface the onboarding
 * practice reads. It keeps no copy of their state: their signals are merged into a single
 * `changed`, and a reader then asks again for the current values.
 */
#include "app/AppOnboardingDictation.h"

#include "dictation/Dictation.h"
#include "input/shortcut/PushToTalk.h"

namespace orvelle::app {

AppOnboardingDictation::AppOnboardingDictation(dictation::Dictation& controller, input::PushToTalk& pushToTalk,
                                               QObject* parent)
    : onboarding::OnboardingDictation(parent), controller_(controller), pushToTalk_(pushToTalk) {
    using C = dictation::Dictation;
    // The braced list compiles only while these four signals share one signature; a signal with
    // different arguments needs its own connect.
    for (auto signal : {&C::phaseChanged, &C::previewChanged, &C::transcriptsChanged, &C::rewrittenChanged})
        connect(&controller_, signal, this, &onboarding::OnboardingDictation::changed);
    connect(&pushToTalk_, &input::PushToTalk::shortcutChanged, this, &onboarding::OnboardingDictation::changed);
}

onboarding::PracticeState AppOnboardingDictation::practiceState() const {
    using K = dictation::DictationPhase::Kind;
    onboarding::PracticeState s;
    switch (controller_.phase().kind) {
    case K::idle: s.phase = onboarding::PracticePhase::idle; break;
    case K::listening: s.phase = onboarding::PracticePhase::listening; break;
    case K::transcribing: s.phase = onboarding::PracticePhase::transcribing; break;
    case K::failed: s.phase = onboarding::PracticePhase::failed; break;
    }
    // These are copied whatever the phase, so a failed state can still carry a preview or
    // transcripts.
    s.preview = controller_.preview();
    s.transcripts = controller_.transcripts();
    s.rewritten = controller_.rewritten();
    return s;
}

input::DictationShortcut AppOnboardingDictation::shortcut() const { return pushToTalk_.shortcut(); }

}  // namespace orvelle::app

#include "app/AppOnboardingDictation.h"

#include "dictation/Dictation.h"
#include "input/shortcut/PushToTalk.h"

namespace orvelle {

AppOnboardingDictation::AppOnboardingDictation(dictation::Dictation& controller, PushToTalk& pushToTalk,
                                               QObject* parent)
    : OnboardingDictation(parent), controller_(controller), pushToTalk_(pushToTalk) {
    using C = dictation::Dictation;
    for (auto signal : {&C::phaseChanged, &C::previewChanged, &C::transcriptsChanged, &C::rewrittenChanged})
        connect(&controller_, signal, this, &OnboardingDictation::changed);
    connect(&pushToTalk_, &PushToTalk::shortcutChanged, this, &OnboardingDictation::changed);
}

PracticeState AppOnboardingDictation::practiceState() const {
    using K = dictation::DictationPhase::Kind;
    PracticeState s;
    switch (controller_.phase().kind) {
    case K::idle: s.phase = PracticePhase::idle; break;
    case K::listening: s.phase = PracticePhase::listening; break;
    case K::transcribing: s.phase = PracticePhase::transcribing; break;
    case K::failed: s.phase = PracticePhase::failed; break;
    }
    s.preview = controller_.preview();
    s.transcripts = controller_.transcripts();
    s.rewritten = controller_.rewritten();
    return s;
}

DictationShortcut AppOnboardingDictation::shortcut() const { return pushToTalk_.shortcut(); }

}  // namespace orvelle

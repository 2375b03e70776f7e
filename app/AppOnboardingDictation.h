#pragma once

#include "onboarding/OnboardingDictation.h"

#include <QPointer>

namespace orvelle {

class PushToTalk;
namespace dictation {
class Dictation;
}

// The dictation controller and the shortcut as the onboarding practice reads them.
class AppOnboardingDictation final : public OnboardingDictation {
    Q_OBJECT
public:
    AppOnboardingDictation(dictation::Dictation& controller, PushToTalk& pushToTalk, QObject* parent = nullptr);

    PracticeState practiceState() const override;
    DictationShortcut shortcut() const override;

private:
    dictation::Dictation& controller_;
    PushToTalk& pushToTalk_;
};

}  // namespace orvelle

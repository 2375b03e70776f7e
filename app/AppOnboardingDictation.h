#pragma once

#include "onboarding/OnboardingDictation.h"

#include <QPointer>

namespace orvelle {

class MacPushToTalk;
namespace dictation {
class MacDictation;
}

// The dictation controller and the shortcut as the onboarding practice reads them.
class AppOnboardingDictation final : public OnboardingDictation {
    Q_OBJECT
public:
    AppOnboardingDictation(dictation::MacDictation& controller, MacPushToTalk& pushToTalk, QObject* parent = nullptr);

    PracticeState practiceState() const override;
    MacDictationShortcut shortcut() const override;

private:
    dictation::MacDictation& controller_;
    MacPushToTalk& pushToTalk_;
};

}  // namespace orvelle

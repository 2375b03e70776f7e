#pragma once

#include "onboarding/OnboardingDictation.h"

#include <QPointer>

namespace orvelle::input { class PushToTalk; }
namespace orvelle::dictation { class Dictation; }
namespace orvelle::app {


// The dictation controller and the shortcut as the onboarding practice reads them.
class AppOnboardingDictation final : public onboarding::OnboardingDictation {
    Q_OBJECT
public:
    AppOnboardingDictation(dictation::Dictation& controller, input::PushToTalk& pushToTalk, QObject* parent = nullptr);

    onboarding::PracticeState practiceState() const override;
    input::DictationShortcut shortcut() const override;

private:
    dictation::Dictation& controller_;
    input::PushToTalk& pushToTalk_;
};

}  // namespace orvelle::app

/*
 * Maps each onboarding step to a newly built screen. onboardingScreens() returns a factory that
 * OnboardingView calls on every step change, handing over the callbacks that move the flow
 * forwards and back. The screens get their models from the services passed in, and both practice
 * steps use the same dictation object. A screen is created without a parent, so the caller has to
 * take ownership, as OnboardingView does with setParent().
 */
#include "onboarding/OnboardingScreens.h"

#include "onboarding/GiveContextScreen.h"
#include "onboarding/GiveItATryScreen.h"
#include "onboarding/GuidedExerciseScreen.h"
#include "onboarding/JustSayItScreen.h"
#include "onboarding/OptimiseIntroScreen.h"
#include "onboarding/PrivacySecureScreen.h"
#include "onboarding/SetupPermissionsScreen.h"
#include "onboarding/ShortcutKeyScreen.h"
#include "onboarding/SpokenLanguagesScreen.h"
#include "onboarding/ToneTeachScreen.h"
#include "onboarding/TranslateTeachScreen.h"
#include "onboarding/VocabularyScreen.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/Telemetry.h"

namespace orvelle::onboarding {

OnboardingView::ScreenFactory onboardingScreens(OnboardingServices s) {
    // Copying the struct copies its references, not the objects behind them, so the factory may
    // outlive the argument but not the services.
    return [s](Onboarding::Step step, std::function<void()> next, std::function<void()> back) -> QWidget* {
        using Step = Onboarding::Step;
        switch (step) {
        case Step::speak: return new JustSayItScreen(s.clock, next);
        case Step::permissions: return new SetupPermissionsScreen(s.permissions, next, back);
        case Step::languages: return new SpokenLanguagesScreen(s.languages, next, back);
        case Step::tryIntro: return new GiveItATryScreen(s.clock, next, back);
        case Step::shortcut: return new ShortcutKeyScreen(s.pushToTalk, next, back);
        case Step::tryIt: return GuidedExerciseScreen::dictationPractice(s.dictation, next, back);
        case Step::optimiseIntro: return new OptimiseIntroScreen(s.clock, next, back);
        case Step::improve: return GuidedExerciseScreen::optimisePractice(s.dictation, Onboarding::lessonText, next, back);
        case Step::tone: return new ToneTeachScreen(s.clock, next, back);
        case Step::translate: return new TranslateTeachScreen(s.clock, next, back);
        case Step::vocabulary: return new VocabularyScreen(s.clock, next, back);
        case Step::privacy: return new PrivacySecureScreen(next, back);
        case Step::connectTools: {
            // Binds the two services directly instead of capturing s, so the callback does not
            // depend on the factory's copy of the struct still existing when the screen calls it.
            auto skipped = [&telemetry = s.telemetry, &facts = s.facts] {
                telemetry.track(TelemetryEvent::stepSkipped(TelemetryScreen::connectors));
                facts.record(services::LifecycleFactsClient::Fact::stepSkipped(services::LifecycleFactsClient::Step::connectors));
            };
            return new GiveContextScreen(s.connections, s.logos, skipped, next, back);
        }
        }
        // Reached only for a value outside the listed steps; the view then shows no screen.
        return nullptr;
    };
}

}  // namespace orvelle::onboarding

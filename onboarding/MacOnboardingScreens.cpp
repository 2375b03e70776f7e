/*
 * Turns each onboarding step into its widget, passing on only the services that step's screen
 * needs. The view calls the returned factory at every step change, so a screen is built anew on
 * each visit and keeps no widget state from the last one.
 */
#include "onboarding/MacOnboardingScreens.h"

#include "onboarding/MacGiveContextScreen.h"
#include "onboarding/MacGiveItATryScreen.h"
#include "onboarding/MacGuidedExerciseScreen.h"
#include "onboarding/MacJustSayItScreen.h"
#include "onboarding/MacOptimiseIntroScreen.h"
#include "onboarding/MacPrivacySecureScreen.h"
#include "onboarding/MacSetupPermissionsScreen.h"
#include "onboarding/MacShortcutKeyScreen.h"
#include "onboarding/MacSpokenLanguagesScreen.h"
#include "onboarding/MacToneTeachScreen.h"
#include "onboarding/MacTranslateTeachScreen.h"
#include "onboarding/MacVocabularyScreen.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/Telemetry.h"

namespace orvelle {

MacOnboardingView::ScreenFactory onboardingScreens(MacOnboardingServices s) {
    // The services are captured by value, but their references still point at the application's
    // own objects. Each widget is returned without a parent; the caller must adopt it, as the
    // onboarding view does with setParent.
    return [s](MacOnboarding::Step step, std::function<void()> next, std::function<void()> back) -> QWidget* {
        using Step = MacOnboarding::Step;
        switch (step) {
        // The first step has nothing before it, so its screen is not given the back callback.
        case Step::speak: return new MacJustSayItScreen(s.clock, next);
        case Step::permissions: return new MacSetupPermissionsScreen(s.permissions, next, back);
        case Step::languages: return new MacSpokenLanguagesScreen(s.languages, next, back);
        case Step::tryIntro: return new MacGiveItATryScreen(s.clock, next, back);
        case Step::shortcut: return new MacShortcutKeyScreen(s.pushToTalk, next, back);
        case Step::tryIt: return MacGuidedExerciseScreen::dictationPractice(s.dictation, next, back);
        case Step::optimiseIntro: return new MacOptimiseIntroScreen(s.clock, next, back);
        // Shares the dictation object with the tryIt step, but is built by another function that
        // also takes the lesson text.
        case Step::improve: return MacGuidedExerciseScreen::optimisePractice(s.dictation, MacOnboarding::lessonText, next, back);
        case Step::tone: return new MacToneTeachScreen(s.clock, next, back);
        case Step::translate: return new MacTranslateTeachScreen(s.clock, next, back);
        case Step::vocabulary: return new MacVocabularyScreen(s.clock, next, back);
        case Step::privacy: return new MacPrivacySecureScreen(next, back);
        case Step::connectTools: {
            auto skipped = [&telemetry = s.telemetry, &facts = s.facts] {
                telemetry.track(TelemetryEvent::stepSkipped(TelemetryScreen::connectors));
                facts.record(LifecycleFactsClient::Fact::stepSkipped(LifecycleFactsClient::Step::connectors));
            };
            return new MacGiveContextScreen(s.connections, skipped, next, back);
        }
        }
        // Reached only for a value outside the cases above; the view then shows its background
        // alone.
        return nullptr;
    };
}

}  // namespace orvelle

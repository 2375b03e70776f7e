/*
 * Carries the onboarding flow's requests to the application model and its telemetry. Most calls
 * are passed straight on. The lesson setters also keep a local copy and emit `lessonChanged` when
 * it differs, so screens can follow the lesson without asking the strip or the controller.
 */
#include "app/AppOnboardingHost.h"

#include "app/AppNotchWiring.h"
#include "app/AppModel.h"
#include "dictation/Dictation.h"
#include "notch/NotchPanel.h"
#include "onboarding/SystemPermissions.h"
#include "telemetry/TelemetryStack.h"

namespace orvelle::app {

AppOnboardingHost::AppOnboardingHost(AppModel& model, QObject* parent) : QObject(parent), model_(model) {}

void AppOnboardingHost::reportStepViewed(telemetry::OnboardingStep step) { model_.telemetry().app.onboardingStepViewed(step); }

void AppOnboardingHost::setNotchAvailable(bool available) { model_.setNotchAvailable(available); }

void AppOnboardingHost::setHotKeyAvailable(bool available) { model_.setHotKeyAvailable(available); }

void AppOnboardingHost::setOptimiseLesson(bool on) {
    // The panel is told before the equality check, so repeating a value still reaches it. Without
    // a notch only the stored value changes.
    if (AppNotchWiring* notch = model_.notch()) notch->panel().setOptimiseLesson(on);
    if (optimiseLesson_ == on) return;
    optimiseLesson_ = on;
    emit lessonChanged();
}

void AppOnboardingHost::setLessonText(const std::optional<QString>& text) {
    // The controller rewrites the lesson text when an optimise finds no selection.
    model_.dictation().setLessonText(text);
    // A repeated text has already gone to the controller above, which restores it there; only the
    // signal is skipped.
    if (lessonText_ == text) return;
    lessonText_ = text;
    emit lessonChanged();
}

void AppOnboardingHost::showStripIfRunning() { model_.showStripIfRunning(); }

void AppOnboardingHost::seedSpokenLanguages() { model_.spokenLanguages().seedFromSystemLanguages(); }

void AppOnboardingHost::shutdownDictation() {
    model_.dictation().shutdown();
}

onboarding::OnboardingHost::Completion AppOnboardingHost::completionFacts() {
    Completion facts;
    // Both a signed-in state and a current user are needed; otherwise `userID` keeps its default.
    if (model_.auth().state().kind == identity::AuthStore::State::Kind::signedIn)
        if (const auto user = model_.auth().currentUser()) facts.userID = user->id;
    facts.connectedTools = model_.connections().connectedTools().size();
    const onboarding::SystemPermissions& grants = model_.permissions();
    // Counts two grants, so the result is 0 to 2: an authorised microphone without accessibility
    // gives 1 + 0 = 1.
    facts.permissionsGranted =
        (grants.microphoneStatus() == onboarding::SystemPermissions::MicrophoneStatus::authorised ? 1 : 0) +
        (grants.isAccessibilityTrusted() ? 1 : 0);
    return facts;
}

void AppOnboardingHost::reportCompleted(const Completion& completion) {
    model_.telemetry().app.onboardingCompleted(completion.userID, completion.connectedTools,
                                               completion.permissionsGranted);
}

}  // namespace orvelle::app

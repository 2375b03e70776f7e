/*
 * Stands in for the application, the system's permissions and the dictation service, so that
 * onboarding can run in a test without them. The host stores or counts some calls and ignores the
 * rest, the permissions answer yes at once, and the dictation's `set` and `finishWith` update its
 * state and then emit `changed`.
 */
#pragma once

#include "onboarding/Onboarding.h"
#include "onboarding/OnboardingDictation.h"
#include "onboarding/SystemPermissions.h"

#include <QList>

class QAbstractButton;
class QWidget;

namespace orvelle::testing {

// Records what the flow tells the application.
struct RecordingHost final : onboarding::OnboardingHost {
    QList<telemetry::OnboardingStep> viewed;
    // Holds the latest text only; none both before the first call and after the flow clears it.
    std::optional<QString> lesson;
    int seeds = 0, completions = 0;
    void reportStepViewed(telemetry::OnboardingStep s) override { viewed << s; }
    void setNotchAvailable(bool) override {}
    void setHotKeyAvailable(bool) override {}
    void setOptimiseLesson(bool) override {}
    void setLessonText(const std::optional<QString>& text) override { lesson = text; }
    void showStripIfRunning() override {}
    void seedSpokenLanguages() override { ++seeds; }
    void shutdownDictation() override {}
    Completion completionFacts() override { return {}; }
    void reportCompleted(const Completion&) override { ++completions; }
};

// Both grants already given.
struct GrantedPermissions final : onboarding::SystemPermissions {
    MicrophoneStatus microphoneStatus() const override { return MicrophoneStatus::authorised; }
    // Answers before returning, so a caller must be ready for `done` to run inside its own call.
    void requestMicrophoneAccess(std::function<void(bool)> done) override { done(true); }
    bool isAccessibilityTrusted() const override { return true; }
    void requestAccessibility() override {}
    void openMicrophoneSettings() override {}
};

// A dictation the test moves by hand.
struct FakeDictation final : onboarding::OnboardingDictation {
    onboarding::PracticeState state;
    input::DictationShortcut keys = input::DictationShortcut::fn;
    onboarding::PracticeState practiceState() const override { return state; }
    input::DictationShortcut shortcut() const override { return keys; }
    // Leaving out `preview` empties the one shown before; the transcripts stay as they are.
    void set(onboarding::PracticePhase phase, QString preview = {}) {
        state.phase = phase;
        state.preview = std::move(preview);
        emit changed();
    }
    // Puts the newest transcript first and emits once, so a listener sees idle and the new text
    // together.
    void finishWith(const QString& text) {
        state.transcripts.prepend(text);
        state.phase = onboarding::PracticePhase::idle;
        state.preview.clear();
        emit changed();
    }
};

// The step's continue control, whichever screen it is.
QAbstractButton* continueOf(QWidget* screen);

}  // namespace orvelle::testing

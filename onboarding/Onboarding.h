#pragma once

#include "core/Clock.h"
#include "telemetry/AppTelemetry.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace orvelle::onboarding {

// What the onboarding flow tells, and asks, the rest of the application. The application model
// implements it; tests record the calls.
class OnboardingHost {
public:
    struct Completion {
        std::optional<QString> userID;
        qint64 connectedTools = 0;
        qint64 permissionsGranted = 0;  // 0 to 2: microphone, accessibility
        bool operator==(const Completion&) const = default;
    };

    virtual ~OnboardingHost() = default;
    virtual void reportStepViewed(telemetry::OnboardingStep step) = 0;
    virtual void setNotchAvailable(bool available) = 0;
    virtual void setHotKeyAvailable(bool available) = 0;
    virtual void setOptimiseLesson(bool on) = 0;
    virtual void setLessonText(const std::optional<QString>& text) = 0;
    virtual void showStripIfRunning() = 0;
    // Fills the spoken languages from the desktop's languages while the user was never asked.
    virtual void seedSpokenLanguages() = 0;
    // Ends any practice dictation and drops the capture engine and the gateway connection.
    virtual void shutdownDictation() = 0;
    virtual Completion completionFacts() = 0;
    virtual void reportCompleted(const Completion& completion) = 0;
};

// The first-run flow: thirteen fixed steps, forwards and back, and what each step allows (the strip,
// the shortcut, the optimise coaching, the lesson text). Main thread.
class Onboarding : public QObject {
    Q_OBJECT
public:
    using Step = telemetry::OnboardingStep;
    static constexpr int stepCount = 13;
    static inline const QString lessonText = QStringLiteral("Happy Birthday Lunet");
    static constexpr auto coachingEndDelay = std::chrono::milliseconds(1400);

    Onboarding(OnboardingHost& host, Clock& clock, std::function<void()> onFinished, QObject* parent = nullptr);

    Step step() const { return step_; }
    bool isFinished() const { return finished_; }

    static std::optional<Step> stepFromRaw(int raw);
    static int raw(Step step) { return static_cast<int>(step); }
    static std::vector<Step> allSteps();

    void next();
    void back();
    void finish();
    // The flow's view came on screen.
    void appeared();
    // The dictation controller's rewrite result changed (to a value when `hasValue`).
    void rewrittenChanged(bool hasValue);

    // What a step leaves in force.
    static bool notchAvailable(Step step) { return step == Step::tryIt || step == Step::optimiseIntro || step == Step::improve; }
    static bool hotKeyAvailable(Step step) { return step != Step::improve; }

signals:
    void stepChanged();
    void finished();

private:
    void setStep(Step step);
    void stepDidChange();
    void restoreLesson();
    void endCoaching();

    OnboardingHost& host_;
    Clock& clock_;
    std::function<void()> onFinished_;
    Step step_ = Step::speak;
    bool finished_ = false;
    // The coaching ends 1.4 s after a rewrite; leaving the step cancels it, so a later visit is never cut
    // short by a task of an earlier one.
    std::vector<TimerHandle> coachingEnds_;
    void cancelCoachingEnds();
};

}  // namespace orvelle::onboarding

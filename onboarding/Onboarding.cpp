/*
 * Moves the first-run flow from step to step and tells the host what each one allows. next() and
 * back() go through setStep(), which drops pending coaching timers, stores the step, emits
 * stepChanged() and only then updates the host. finish() sets finished_, after which next(),
 * back() and rewrittenChanged() do nothing.
 */
#include "onboarding/Onboarding.h"

namespace orvelle::onboarding {

Onboarding::Onboarding(OnboardingHost& host, Clock& clock, std::function<void()> onFinished, QObject* parent)
    : QObject(parent), host_(host), clock_(clock), onFinished_(std::move(onFinished)) {}

std::optional<Onboarding::Step> Onboarding::stepFromRaw(int raw) {
    if (raw < 0 || raw >= stepCount) return std::nullopt;
    return static_cast<Step>(raw);
}

std::vector<Onboarding::Step> Onboarding::allSteps() {
    std::vector<Step> steps;
    for (int i = 0; i < stepCount; ++i) steps.push_back(static_cast<Step>(i));
    return steps;
}

void Onboarding::next() {
    if (finished_) return;
    const auto following = stepFromRaw(raw(step_) + 1);
    if (!following) return finish();
    // Seeding comes before setStep(), so the host has been asked to fill in the languages by the
    // time stepChanged() has the new screen built.
    if (*following == Step::languages) host_.seedSpokenLanguages();
    setStep(*following);
}

void Onboarding::back() {
    if (finished_) return;
    if (const auto preceding = stepFromRaw(raw(step_) - 1)) setStep(*preceding);
}

void Onboarding::setStep(Step step) {
    cancelCoachingEnds();
    step_ = step;
    emit stepChanged();
    stepDidChange();
}

void Onboarding::stepDidChange() {
    host_.reportStepViewed(step_);
    host_.setNotchAvailable(notchAvailable(step_));
    host_.setHotKeyAvailable(hotKeyAvailable(step_));
    const bool improve = step_ == Step::improve;
    host_.setOptimiseLesson(improve);
    host_.setLessonText(improve ? std::optional(lessonText) : std::nullopt);
    if (improve) host_.showStripIfRunning();
}

void Onboarding::restoreLesson() {
    host_.setLessonText(lessonText);
    host_.setOptimiseLesson(true);
    host_.showStripIfRunning();
}

void Onboarding::appeared() {
    host_.reportStepViewed(step_);
    if (step_ == Step::improve) restoreLesson();
}

void Onboarding::finish() {
    if (finished_) return;
    // Set before the calls below, so a nested finish() returns at once and completion is reported
    // once.
    finished_ = true;
    cancelCoachingEnds();
    host_.shutdownDictation();
    host_.reportCompleted(host_.completionFacts());
    if (onFinished_) onFinished_();
    // A step's limits must not outlast the flow: finishing on the improve step would otherwise
    // leave the shortcut off.
    host_.setNotchAvailable(true);
    host_.setHotKeyAvailable(true);
    host_.setOptimiseLesson(false);
    host_.setLessonText(std::nullopt);
    emit finished();
}

void Onboarding::rewrittenChanged(bool hasValue) {
    if (!hasValue || step_ != Step::improve || finished_) return;
    // Each rewrite adds its own timer: results at 0 s and 1 s end the coaching at 1.4 s and repeat
    // the same calls at 2.4 s.
    coachingEnds_.push_back(clock_.after(coachingEndDelay, this, [this] {
        if (step_ != Step::improve) return;
        endCoaching();
    }));
}

void Onboarding::cancelCoachingEnds() {
    for (TimerHandle& h : coachingEnds_) h.cancel();
    coachingEnds_.clear();
}

void Onboarding::endCoaching() {
    host_.setOptimiseLesson(false);
    host_.setNotchAvailable(false);
}

}  // namespace orvelle::onboarding

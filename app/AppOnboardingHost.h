#pragma once

#include "onboarding/Onboarding.h"

#include <QObject>

#include <functional>
#include <optional>

namespace orvelle::app {

class AppModel;

// What the first-run flow asks of the running application: the shortcut and the strip allowed per step,
// the spoken languages seeded, the practice dictation ended, and the telemetry of the walk. The lesson
// goes to the strip and the dictation controller, and is kept here for the flow's own screens.
class AppOnboardingHost final : public QObject, public onboarding::OnboardingHost {
    Q_OBJECT
public:
    // The desktop's grants (the model's) are counted at the end.
    explicit AppOnboardingHost(AppModel& model, QObject* parent = nullptr);

    bool optimiseLesson() const { return optimiseLesson_; }
    const std::optional<QString>& lessonText() const { return lessonText_; }

    void reportStepViewed(telemetry::OnboardingStep step) override;
    void setNotchAvailable(bool available) override;
    void setHotKeyAvailable(bool available) override;
    void setOptimiseLesson(bool on) override;
    void setLessonText(const std::optional<QString>& text) override;
    void showStripIfRunning() override;
    void seedSpokenLanguages() override;
    void shutdownDictation() override;
    Completion completionFacts() override;
    void reportCompleted(const Completion& completion) override;

signals:
    void lessonChanged();

private:
    AppModel& model_;
    bool optimiseLesson_ = false;
    std::optional<QString> lessonText_;
};

}  // namespace orvelle::app

#pragma once

#include "onboarding/GuidedExerciseRules.h"
#include "onboarding/SetupPage.h"

#include <QWidget>

#include <functional>

namespace orvelle::onboarding {

// A practice page: a card of numbered steps that tick themselves as the live dictation advances, beside
// a pane that shows what the dictation produced. It starts nothing: the user drives the real shortcut or
// the strip, and the screen follows the dictation. Continue is offered at all times.
class GuidedExerciseScreen : public QWidget {
    Q_OBJECT
public:
    struct Content {
        SetupTitle title;
        QString subtitle;
        QList<QWidget*> steps;  // labels, in order; the screen takes them
        QString placeholder;
        bool placeholderIsTarget = false;
    };

    // The baseline is taken now: the flow builds a fresh screen each time a practice step is entered.
    GuidedExerciseScreen(Content content, OnboardingDictation& dictation, std::function<void()> onNext,
                            std::function<void()> onBack, QWidget* parent = nullptr);

    // The flow's two practices.
    static GuidedExerciseScreen* dictationPractice(OnboardingDictation& dictation, std::function<void()> onNext,
                                                      std::function<void()> onBack);
    static GuidedExerciseScreen* optimisePractice(OnboardingDictation& dictation, const QString& lessonText,
                                                     std::function<void()> onNext, std::function<void()> onBack);

    static QWidget* holdStepLabel(input::DictationShortcut shortcut);
    static QWidget* sayStepLabel(const QString& sentence);
    static QWidget* optimiseStepLabel();
    static QWidget* finishStepLabel();

    int progress() const;
    bool isStepDone(int index) const { return index < progress(); }
    // The pane's text and whether it is the placeholder.
    QString paneText() const;
    bool paneShowsPlaceholder() const;
    QColor paneTextColour() const;
    bool isPlaceholderTarget() const { return content_.placeholderIsTarget; }
    int stepCount() const { return stepCount_; }

    SetupPage* page() const { return page_; }
    QWidget* exerciseRow() const { return row_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    void refresh();

    Content content_;
    OnboardingDictation& dictation_;
    PracticeState live_;
    std::optional<GuidedExerciseRules::Baseline> baseline_;
    SetupPage* page_ = nullptr;
    QWidget* card_ = nullptr;
    QWidget* pane_ = nullptr;
    QWidget* row_ = nullptr;
    int stepCount_ = 0;
};

}  // namespace orvelle::onboarding

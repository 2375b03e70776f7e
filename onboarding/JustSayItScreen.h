#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <functional>

namespace orvelle::onboarding {

class DictationCleanupText;
class SetupCTA;

// The first onboarding step: the hero picture with the sentence that cleans itself up, the headline,
// one line, and "Next". There is no way back.
class JustSayItScreen : public QWidget {
    Q_OBJECT
public:
    JustSayItScreen(Clock& clock, std::function<void()> onNext, QWidget* parent = nullptr);

    DictationCleanupText* sentence() const { return sentence_; }
    SetupCTA* nextButton() const { return next_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    DictationCleanupText* sentence_;
    SetupCTA* next_;
};

}  // namespace orvelle::onboarding

#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <functional>

namespace orvelle {

class MacDictationCleanupText;
class MacSetupCTA;

// The first onboarding step: the hero picture with the sentence that cleans itself up, the headline,
// one line, and "Next". There is no way back.
class MacJustSayItScreen : public QWidget {
    Q_OBJECT
public:
    MacJustSayItScreen(Clock& clock, std::function<void()> onNext, QWidget* parent = nullptr);

    MacDictationCleanupText* sentence() const { return sentence_; }
    MacSetupCTA* nextButton() const { return next_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    MacDictationCleanupText* sentence_;
    MacSetupCTA* next_;
};

}  // namespace orvelle

#pragma once

#include "onboarding/CorrectionsScript.h"

#include <QWidget>

#include <functional>

namespace orvelle::onboarding {

class SetupPage;

// The vocabulary step: three cards in which a misheard name is struck out and corrected, then the pill
// naming where the corrections came from.
class VocabularyScreen : public QWidget {
    Q_OBJECT
public:
    struct Pair {
        QString heard;
        QString meant;
    };
    static const QList<Pair> pairs;

    VocabularyScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                        QWidget* parent = nullptr);

    CorrectionsScript& script() { return script_; }
    SetupPage* page() const { return page_; }
    QSize sizeHint() const override { return {1000, 660}; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    CorrectionsScript script_;
    SetupPage* page_;
};

}  // namespace orvelle::onboarding

#pragma once

#include "onboarding/MacCorrectionsScript.h"

#include <QWidget>

#include <functional>

namespace orvelle {

class MacSetupPage;

// The vocabulary step: three cards in which a misheard name is struck out and corrected, then the pill
// naming where the corrections came from.
class MacVocabularyScreen : public QWidget {
    Q_OBJECT
public:
    struct Pair {
        QString heard;
        QString meant;
    };
    static const QList<Pair> pairs;

    MacVocabularyScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                        QWidget* parent = nullptr);

    MacCorrectionsScript& script() { return script_; }
    MacSetupPage* page() const { return page_; }
    QSize sizeHint() const override { return {1000, 660}; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    MacCorrectionsScript script_;
    MacSetupPage* page_;
};

}  // namespace orvelle

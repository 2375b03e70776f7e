#pragma once

#include "onboarding/Onboarding.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvelle::onboarding {

// The flow's window content: the 1000 × 660 page on the sign-in backdrop holding the current step's
// screen, built anew on every step change by the factory with the flow's continue and back.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory =
        std::function<QWidget*(Onboarding::Step step, std::function<void()> next, std::function<void()> back)>;

    OnboardingView(Onboarding& flow, ScreenFactory factory, QWidget* parent = nullptr);

    QWidget* screen() const { return screen_; }
    QSize sizeHint() const override { return {1000, 660}; }

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void focusScreen();

    Onboarding& flow_;
    ScreenFactory factory_;
    QWidget* background_;
    QPointer<QWidget> screen_;
};

}  // namespace orvelle::onboarding

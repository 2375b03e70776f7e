#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <functional>

namespace orvelle::onboarding {

class SetupPage;

// The introduction to practice: the orb inside slowly widening rings, and "Walk me through it".
class GiveItATryScreen : public QWidget {
    Q_OBJECT
public:
    GiveItATryScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                        QWidget* parent = nullptr);

    SetupPage* page() const { return page_; }
    // Seconds since 1 January 2001 on the clock's calendar: the rings' time.
    double ringSeconds() const;
    bool isAnimating() const { return tick_.active(); }
    QSize sizeHint() const override { return {1000, 660}; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    Clock& clock_;
    SetupPage* page_;
    QWidget* art_;
    TimerHandle tick_;
};

}  // namespace orvelle::onboarding

#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <functional>

namespace orvelle::onboarding {

class OptimiseDemo;
class SetupPage;

// The introduction to optimise: the looping film of a message being rewritten from the strip.
class OptimiseIntroScreen : public QWidget {
    Q_OBJECT
public:
    OptimiseIntroScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                           QWidget* parent = nullptr);

    SetupPage* page() const { return page_; }
    OptimiseDemo* film() const { return film_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    SetupPage* page_;
    OptimiseDemo* film_;
};

// The art of the film steps: the eyebrow, then the film, 50 apart, in a column 544.842 wide.
QWidget* makeFilmArt(const QString& eyebrow, QWidget* film);

}  // namespace orvelle::onboarding

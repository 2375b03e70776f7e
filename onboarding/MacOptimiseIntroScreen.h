#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <functional>

namespace orvelle {

class MacOptimiseDemo;
class MacSetupPage;

// The introduction to optimise: the looping film of a message being rewritten from the strip.
class MacOptimiseIntroScreen : public QWidget {
    Q_OBJECT
public:
    MacOptimiseIntroScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                           QWidget* parent = nullptr);

    MacSetupPage* page() const { return page_; }
    MacOptimiseDemo* film() const { return film_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    MacSetupPage* page_;
    MacOptimiseDemo* film_;
};

// The art of the film steps: the eyebrow, then the film, 50 apart, in a column 544.842 wide.
QWidget* makeFilmArt(const QString& eyebrow, QWidget* film);

}  // namespace orvelle

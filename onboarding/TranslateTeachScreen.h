#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <functional>

namespace orvelle::onboarding {

class SetupPage;
class TranslationDemo;

// The translate step: the film of speaking English and Orvelle typing Arabic.
class TranslateTeachScreen : public QWidget {
    Q_OBJECT
public:
    TranslateTeachScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                            QWidget* parent = nullptr);

    SetupPage* page() const { return page_; }
    TranslationDemo* film() const { return film_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    SetupPage* page_;
    TranslationDemo* film_;
};

}  // namespace orvelle::onboarding

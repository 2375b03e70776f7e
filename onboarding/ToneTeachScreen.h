#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <functional>

namespace orvelle::onboarding {

class SetupPage;
class ToneDemo;

// The tone step: the film of the strip's tone control picking Casual.
class ToneTeachScreen : public QWidget {
    Q_OBJECT
public:
    ToneTeachScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack, QWidget* parent = nullptr);

    SetupPage* page() const { return page_; }
    ToneDemo* film() const { return film_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    SetupPage* page_;
    ToneDemo* film_;
};

}  // namespace orvelle::onboarding

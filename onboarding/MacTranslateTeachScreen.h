#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <functional>

namespace orvelle {

class MacSetupPage;
class MacTranslationDemo;

// The translate step: the film of speaking English and Orvelle typing Arabic.
class MacTranslateTeachScreen : public QWidget {
    Q_OBJECT
public:
    MacTranslateTeachScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                            QWidget* parent = nullptr);

    MacSetupPage* page() const { return page_; }
    MacTranslationDemo* film() const { return film_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    MacSetupPage* page_;
    MacTranslationDemo* film_;
};

}  // namespace orvelle

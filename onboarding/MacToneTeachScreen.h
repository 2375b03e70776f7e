#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <functional>

namespace orvelle {

class MacSetupPage;
class MacToneDemo;

// The tone step: the film of the strip's tone control picking Casual.
class MacToneTeachScreen : public QWidget {
    Q_OBJECT
public:
    MacToneTeachScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack, QWidget* parent = nullptr);

    MacSetupPage* page() const { return page_; }
    MacToneDemo* film() const { return film_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    MacSetupPage* page_;
    MacToneDemo* film_;
};

}  // namespace orvelle

#pragma once

#include "ui/SymbolButton.h"

#include <functional>

namespace orvelle::ui {

// The round back button of the sign-in and onboarding pages: a grey chevron on a white disc, 34 × 34.
class BackButton : public SymbolButton {
    Q_OBJECT
public:
    explicit BackButton(std::function<void()> action, QWidget* parent = nullptr);
};

}  // namespace orvelle::ui

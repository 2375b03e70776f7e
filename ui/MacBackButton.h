#pragma once

#include "ui/MacSymbolButton.h"

#include <functional>

namespace orvelle {

// The round back button of the sign-in and onboarding pages: a grey chevron on a white disc, 34 × 34.
class MacBackButton : public MacSymbolButton {
    Q_OBJECT
public:
    explicit MacBackButton(std::function<void()> action, QWidget* parent = nullptr);
};

}  // namespace orvelle

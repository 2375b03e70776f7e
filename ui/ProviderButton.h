#pragma once

#include "ui/TextButton.h"

#include <functional>

namespace orvelle::ui {

// A sign-in provider's button: its icon and title centred on a full-width plate, filled with ink (52 high)
// or outlined white with a hairline and a soft shadow (54 high). While busy a spinner stands in for the
// icon; busy does not disable the button, the caller decides what a second click does.
class ProviderButton : public TextButton {
    Q_OBJECT
public:
    ProviderButton(const QString& icon, QSizeF iconSize, const QString& title, bool isFilled, bool isBusy,
                      std::function<void()> action, QWidget* parent = nullptr);

    bool isFilled() const { return filled_; }

private:
    bool filled_;
};

}  // namespace orvelle::ui

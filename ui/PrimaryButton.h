#pragma once

#include "ui/TextButton.h"

#include <functional>

namespace orvelle::ui {

// The filled call to action: the title in white on an ink plate 52 high that takes all the width it is
// offered; grey and deaf to clicks while disabled.
class PrimaryButton : public TextButton {
    Q_OBJECT
public:
    PrimaryButton(const QString& title, bool isEnabled, std::function<void()> action, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent*) override;

private:
    static Label labelFor(const QString& title, bool enabled);
};

}  // namespace orvelle::ui

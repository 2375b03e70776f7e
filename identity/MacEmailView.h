/*
 * Declares an address entry page that holds its model by value and hands out its field, button and
 * error line, while the private refresh() is the place that updates them.
 */
#pragma once

#include "identity/MacAuthPage.h"
#include "identity/MacEmailModel.h"

#include "identity/SignInParts.h"
#include "ui/Theme.h"

#include <QWidget>

class QLineEdit;

namespace orvelle {

class PrimaryButton;
class SignInMessage;

// The e-mail entry: the address field, "Send me a code", and the store's failure text.
class MacEmailView : public SignInScreen {
    Q_OBJECT
public:
    MacEmailView(AuthStore& auth, SignInTelemetry& telemetry, std::function<void()> onBack, Clock& clock,
                 MacAuthPage::ChooserFactory chooser = {}, QWidget* parent = nullptr);

    MacEmailModel& model() { return model_; }
    QLineEdit* field() const { return field_; }
    PrimaryButton* sendButton() const { return send_; }
    SignInMessage* errorLine() const { return error_; }

    // A compile-time constant taken from the theme, so it follows a change of the brand colour
    // there.
    static constexpr QColor focusBorder = Theme::brand;

private:
    void refresh();

    // Declared before the widget pointers, so it is constructed first.
    MacEmailModel model_;
    QLineEdit* field_;
    PrimaryButton* send_;
    SignInMessage* error_;
};

}  // namespace orvelle

/*
 * Declares the address entry page, which owns its model and keeps pointers to the three widgets
 * that refresh() brings up to date after a change in the model or the store.
 */
#pragma once

#include "identity/AuthPage.h"
#include "identity/EmailModel.h"

#include "identity/SignInParts.h"
#include "ui/Theme.h"

#include <QWidget>

class QLineEdit;

namespace orvelle::ui { class PrimaryButton; }
namespace orvelle::identity {

class SignInMessage;

// The e-mail entry: the address field, "Send me a code", and the store's failure text.
class EmailView : public SignInScreen {
    Q_OBJECT
public:
    EmailView(AuthStore& auth, SignInTelemetry& telemetry, std::function<void()> onBack, Clock& clock,
                 AuthPage::ChooserFactory chooser = {}, QWidget* parent = nullptr);

    EmailModel& model() { return model_; }
    QLineEdit* field() const { return field_; }
    ui::PrimaryButton* sendButton() const { return send_; }
    SignInMessage* errorLine() const { return error_; }

    // Goes into the field's style sheet as the border colour under :focus.
    static constexpr QColor focusBorder = ui::Theme::brand;

private:
    void refresh();

    // Held by value, so the model ends with the view.
    EmailModel model_;
    QLineEdit* field_;
    ui::PrimaryButton* send_;
    SignInMessage* error_;
};

}  // namespace orvelle::identity

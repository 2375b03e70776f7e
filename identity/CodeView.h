#pragma once

#include "identity/AuthPage.h"
#include "identity/CodeModel.h"

#include "identity/SignInParts.h"
#include "ui/Theme.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace orvelle::ui { class PrimaryButton; }
namespace orvelle::identity {

class SignInMessage;

// The one-time code entry: six boxes over a hidden field, Continue, the resend countdown or button,
// "Change" for another address, and the store's failure text.
class CodeView : public SignInScreen {
    Q_OBJECT
public:
    CodeView(AuthStore& auth, SignInTelemetry& telemetry, QString email, std::function<void()> onBack, Clock& clock,
                AuthPage::ChooserFactory chooser = {}, QWidget* parent = nullptr);

    CodeModel& model() { return model_; }
    QLineEdit* field() const { return field_; }
    QWidget* entry() const { return entry_; }
    ui::PrimaryButton* continueButton() const { return continue_; }
    QLabel* countdown() const { return countdown_; }
    QWidget* resendButton() const { return resend_; }
    SignInMessage* errorLine() const { return error_; }

    static constexpr QColor addressGrey = ui::Theme::inkGrey;

private:
    void refresh();

    CodeModel model_;
    QLineEdit* field_;
    QWidget* entry_;
    ui::PrimaryButton* continue_;
    QLabel* countdown_;
    QWidget* resend_;
    SignInMessage* error_;
};

}  // namespace orvelle::identity

#pragma once

#include "identity/MacAuthPage.h"
#include "identity/MacCodeModel.h"

#include "identity/SignInParts.h"
#include "ui/Theme.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace orvelle {

class PrimaryButton;
class SignInMessage;

// The one-time code entry: six boxes over a hidden field, Continue, the resend countdown or button,
// "Change" for another address, and the store's failure text.
class MacCodeView : public SignInScreen {
    Q_OBJECT
public:
    MacCodeView(AuthStore& auth, SignInTelemetry& telemetry, QString email, std::function<void()> onBack, Clock& clock,
                MacAuthPage::ChooserFactory chooser = {}, QWidget* parent = nullptr);

    MacCodeModel& model() { return model_; }
    QLineEdit* field() const { return field_; }
    QWidget* entry() const { return entry_; }
    PrimaryButton* continueButton() const { return continue_; }
    QLabel* countdown() const { return countdown_; }
    QWidget* resendButton() const { return resend_; }
    SignInMessage* errorLine() const { return error_; }

    static constexpr QColor addressGrey = Theme::inkGrey;

private:
    void refresh();

    MacCodeModel model_;
    QLineEdit* field_;
    QWidget* entry_;
    PrimaryButton* continue_;
    QLabel* countdown_;
    QWidget* resend_;
    SignInMessage* error_;
};

}  // namespace orvelle

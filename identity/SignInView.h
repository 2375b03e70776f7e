#pragma once

#include "identity/AuthPage.h"
#include "identity/SignInModel.h"

#include "identity/SignInParts.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QGraphicsOpacityEffect;

namespace orvelle::ui { class ProviderButton; }
namespace orvelle::identity {

class SignInMessage;

// The sign-in choice: Apple, Google or e-mail, the store's failure text (with Try again when the stored
// session could not be read), the browser-wait line with Cancel, and the legal line.
class SignInView : public SignInScreen {
    Q_OBJECT
public:
    SignInView(AuthStore& auth, SignInTelemetry& telemetry, std::function<void()> onChooseEmail, Clock& clock,
                  AuthPage::ChooserFactory chooser = {}, QWidget* parent = nullptr);

    SignInModel& model() { return model_; }
    QWidget* waitRow() const { return waitRow_; }
    SignInMessage* failure() const { return failure_; }
    ui::ProviderButton* appleButton() const { return buttons_[0]; }
    ui::ProviderButton* googleButton() const { return buttons_[1]; }
    ui::ProviderButton* emailButton() const { return buttons_[2]; }
    QWidget* cancelButton() const { return cancel_; }
    // The retry of a stored session that could not be read, and its sentence.
    QWidget* retryRow() const { return retryRow_; }
    QLabel* retryText() const { return retryText_; }
    QWidget* retryButton() const { return retryButton_; }
    QLabel* legalLine() const { return legal_; }

private:
    void refresh();

    SignInModel model_;
    QWidget* providerGroup_;
    ui::ProviderButton* buttons_[3];
    QGraphicsOpacityEffect* fades_[3];
    SignInMessage* failure_;
    QWidget* waitRow_;
    QWidget* cancel_;
    QWidget* retryRow_;
    QLabel* retryText_;
    QWidget* retryButton_;
    QLabel* legal_;
    QPointer<QWidget> pressedChoice_;  // the choice that had the keyboard when a sign-in began
};

}  // namespace orvelle::identity

#pragma once

#include "core/Clock.h"
#include "identity/AuthStore.h"
#include "identity/SignInTelemetry.h"

#include <QObject>

namespace orvelle::identity {

// The one-time code screen's state: the code (decimal digits only, at most six), the automatic submit,
// the 30-second resend countdown on a one-second tick, and the resend count of this screen.
class CodeModel : public QObject {
    Q_OBJECT
public:
    CodeModel(AuthStore& auth, SignInTelemetry& telemetry, QString email, Clock& clock, QObject* parent = nullptr);

    AuthStore& auth() const { return auth_; }
    const QString& email() const { return email_; }
    const QString& code() const { return code_; }
    int secondsUntilResend() const { return secondsUntilResend_; }
    int resendCount() const { return resendCount_; }
    bool canContinue() const;

    void codeChanged(const QString& typed);
    void submit();
    void resend();
    void countDown();
    void changeAddress() { auth_.clearPendingEmailCode(); }

signals:
    void codeEdited();
    void secondsUntilResendChanged();
    void focusReleased();

private:
    AuthStore& auth_;
    SignInTelemetry& telemetry_;
    QString email_;
    QString code_;
    int secondsUntilResend_;
    int resendCount_ = 0;
    TimerHandle tick_;
};

}  // namespace orvelle::identity

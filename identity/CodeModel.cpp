/*
 * Turns typed text into a code, hands it to the store once it is complete, and counts down the
 * wait before a resend. Each change is stored before its signal goes out, so listeners read the
 * new value. resend() does not look at the countdown; callers do.
 */
#include "identity/CodeModel.h"

#include "identity/SignInRules.h"

namespace orvelle::identity {

CodeModel::CodeModel(AuthStore& auth, SignInTelemetry& telemetry, QString email, Clock& clock, QObject* parent)
    : QObject(parent),
      auth_(auth),
      telemetry_(telemetry),
      email_(std::move(email)),
      secondsUntilResend_(signin::resendSeconds),
      tick_(clock.every(std::chrono::seconds(1), this, [this] { countDown(); })) {}

bool CodeModel::canContinue() const { return code_.size() == signin::codeLength && !auth_.isWorking(); }

void CodeModel::codeChanged(const QString& typed) {
    code_ = signin::codeDigits(typed);
    emit codeEdited();
    // submit() checks only the length, so the test for a request already running is made here.
    if (code_.size() == signin::codeLength && !auth_.isWorking()) submit();
}

void CodeModel::submit() {
    if (code_.size() != signin::codeLength) return;
    emit focusReleased();
    auth_.verifyEmailCode(code_);
}

void CodeModel::resend() {
    code_.clear();
    emit codeEdited();
    secondsUntilResend_ = signin::resendSeconds;
    emit secondsUntilResendChanged();
    ++resendCount_;
    telemetry_.codeResent(resendCount_);
    auth_.requestEmailCode(email_);
}

void CodeModel::countDown() {
    // The tick goes on after zero; returning here keeps listeners quiet until resend() sets the
    // count again.
    if (secondsUntilResend_ <= 0) return;
    --secondsUntilResend_;
    emit secondsUntilResendChanged();
}

}  // namespace orvelle::identity

#pragma once

#include "core/SignInVocabulary.h"

#include <QUrl>

#include <optional>

namespace orvelle::identity {

// What the sign-in screens report to product telemetry and lifecycle facts. Never fails towards the caller.
class SignInTelemetry {
public:
    virtual ~SignInTelemetry() = default;
    // The process-wide pending sign-in method that the outcome reports read later.
    virtual void setPendingSignInMethod(std::optional<AuthMethod> method) = 0;
    virtual void signupStarted(AuthMethod method) = 0;             // "Signup_started"
    virtual void codeRequested() = 0;                              // "Code_requested"
    virtual void codeResent(int resendCount) = 0;                  // "Code_resent"
    virtual void legalLinkClicked(const QUrl& url, LegalSurface surface) = 0;
    virtual void screenViewed(TelemetryScreen screen) = 0;
    virtual void setupStarted() = 0;                               // the lifecycle fact "setup_started"
};

}  // namespace orvelle::identity

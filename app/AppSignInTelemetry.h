/*
 * Implements the identity module's reporting interface on top of a telemetry stack; a forward
 * declaration is enough here because the class holds only a reference.
 */
#pragma once

#include "identity/SignInTelemetry.h"

namespace orvelle::telemetry { struct TelemetryStack; }
namespace orvelle::app {


// The sign-in screens' reports, handed to the application's telemetry.
class AppSignInTelemetry final : public identity::SignInTelemetry {
public:
    explicit AppSignInTelemetry(telemetry::TelemetryStack& stack) : stack_(stack) {}

    void setPendingSignInMethod(std::optional<AuthMethod> method) override;
    void signupStarted(AuthMethod method) override;
    void codeRequested() override;
    void codeResent(int resendCount) override;
    void legalLinkClicked(const QUrl& url, LegalSurface surface) override;
    void screenViewed(TelemetryScreen screen) override;
    void setupStarted() override;

private:
    // Borrowed, not owned: the stack must outlive this object, as every override reaches through
    // it.
    telemetry::TelemetryStack& stack_;
};

}  // namespace orvelle::app

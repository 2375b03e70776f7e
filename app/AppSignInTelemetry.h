#pragma once

#include "identity/SignInTelemetry.h"

namespace orvelle {

struct TelemetryStack;

// The sign-in screens' reports, handed to the application's telemetry.
class AppSignInTelemetry final : public SignInTelemetry {
public:
    explicit AppSignInTelemetry(TelemetryStack& stack) : stack_(stack) {}

    void setPendingSignInMethod(std::optional<AuthMethod> method) override;
    void signupStarted(AuthMethod method) override;
    void codeRequested() override;
    void codeResent(int resendCount) override;
    void legalLinkClicked(const QUrl& url, LegalSurface surface) override;
    void screenViewed(TelemetryScreen screen) override;
    void setupStarted() override;

private:
    TelemetryStack& stack_;
};

}  // namespace orvelle

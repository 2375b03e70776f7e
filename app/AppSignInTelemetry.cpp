#include "app/AppSignInTelemetry.h"

#include "app/TelemetryBridge.h"

namespace orvelle {

namespace {

const char* name(AuthMethod method) {
    switch (method) {
        case AuthMethod::apple: return "apple";
        case AuthMethod::google: return "google";
        case AuthMethod::email: return "email";
    }
    return "email";
}

const char* name(LegalSurface surface) {
    switch (surface) {
        case LegalSurface::signIn: return "signIn";
        case LegalSurface::account: return "account";
        case LegalSurface::aiConsent: return "aiConsent";
    }
    return "signIn";
}

const char* name(TelemetryScreen screen) {
    switch (screen) {
        case TelemetryScreen::welcome: return "welcome";
        case TelemetryScreen::emailEntry: return "emailEntry";
        case TelemetryScreen::codeVerification: return "codeVerification";
        case TelemetryScreen::dashboard: return "dashboard";
    }
    return "welcome";
}

}  // namespace

void AppSignInTelemetry::setPendingSignInMethod(std::optional<AuthMethod> method) {
    telemetrybridge::setPendingSignInMethod(stack_, method ? name(*method) : nullptr);
}
void AppSignInTelemetry::signupStarted(AuthMethod method) { telemetrybridge::signupStarted(stack_, name(method)); }
void AppSignInTelemetry::codeRequested() { telemetrybridge::codeRequested(stack_); }
void AppSignInTelemetry::codeResent(int resendCount) { telemetrybridge::codeResent(stack_, resendCount); }
void AppSignInTelemetry::legalLinkClicked(const QUrl& url, LegalSurface surface) {
    telemetrybridge::legalLinkClicked(stack_, url, name(surface));
}
void AppSignInTelemetry::screenViewed(TelemetryScreen screen) { telemetrybridge::screenViewed(stack_, name(screen)); }
void AppSignInTelemetry::setupStarted() { telemetrybridge::setupStarted(stack_); }

}  // namespace orvelle

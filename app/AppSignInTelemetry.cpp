/*
 * Each report is a one-line forward to one of three parts of the shared stack: sign-up and code
 * events to telemetry, the pending method, links and screens to app, setup to lifecycle.
 */
#include "app/AppSignInTelemetry.h"

#include "telemetry/TelemetryStack.h"

namespace orvelle::app {

// Plain assignment, so passing nullopt clears a method set earlier.
void AppSignInTelemetry::setPendingSignInMethod(std::optional<AuthMethod> method) { stack_.app.pendingSignInMethod = method; }
void AppSignInTelemetry::signupStarted(AuthMethod method) { stack_.telemetry.track(TelemetryEvent::signupStarted(method)); }
void AppSignInTelemetry::codeRequested() { stack_.telemetry.track(TelemetryEvent::codeRequested()); }
void AppSignInTelemetry::codeResent(int resendCount) { stack_.telemetry.track(TelemetryEvent::codeResent(resendCount)); }
void AppSignInTelemetry::legalLinkClicked(const QUrl& url, LegalSurface surface) { stack_.app.legalLinkClicked(url, surface); }
void AppSignInTelemetry::screenViewed(TelemetryScreen screen) { stack_.app.screenViewed(screen); }
// Recorded as a lifecycle fact, not tracked as a TelemetryEvent.
void AppSignInTelemetry::setupStarted() { stack_.lifecycle.record(services::LifecycleFactsClient::Fact::setupStarted()); }

}  // namespace orvelle::app

/*
 * Turns the ends of sign-ins and connector connections into product telemetry events, using the
 * pending sign-in method that the telemetry stack keeps between calls.
 */
#include "app/OutcomeTelemetry.h"

#include "telemetry/TelemetryStack.h"

namespace orvelle::app {

void OutcomeTelemetry::signInOutcome(const identity::AuthStore::SignInOutcome& outcome) {
    auto& telemetry = telemetry_.app;
    if (!telemetry.pendingSignInMethod) return;
    // Copied out because the cancelled branch clears the field before its event is built from the
    // method.
    const AuthMethod method = *telemetry.pendingSignInMethod;
    if (outcome.cancelled) {
        // With the method gone, a further outcome is dropped at the check above until a method is
        // pending again.
        telemetry.pendingSignInMethod.reset();
        telemetry_.telemetry.track(TelemetryEvent::signupCancelled(method));
        return;
    }
    using R = identity::AuthStore::SignInOutcome::Reason;
    SignupError error = SignupError::other;
    switch (outcome.reason) {
        case R::wrongCode: error = SignupError::wrongCode; break;
        case R::codeExpired: error = SignupError::codeExpired; break;
        case R::providerError: error = SignupError::providerError; break;
        case R::network: error = SignupError::network; break;
        case R::rateLimited: error = SignupError::rateLimited; break;
        case R::other: error = SignupError::other; break;
    }
    telemetry_.telemetry.track(TelemetryEvent::signupFailed(method, error));
}

void OutcomeTelemetry::connectorOutcome(const QString& tool, const services::ConnectionsModel::Outcome& outcome) {
    // The number of connected tools is taken at the moment the outcome is reported.
    telemetry_.app.connectorOutcome(tool, outcome, connections_.connectedTools().size());
}

}  // namespace orvelle::app

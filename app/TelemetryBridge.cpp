/*
 * Turns the names passed in by the sign-in screens into telemetry's own enumerators and hands each
 * report to the part of the stack that takes it. The lookups compare text and end in a default, so
 * an enumerator added or renamed on either side has to be matched here, or its reports count under
 * that default. No state is kept here.
 */
#include "app/TelemetryBridge.h"

#include "telemetry/TelemetryStack.h"

#include <cstring>

namespace orvelle::telemetrybridge {

namespace {

// Null means no method, while an unlisted name becomes email: "apple" gives apple, "other" gives
// email.
std::optional<AuthMethod> method(const char* name) {
    if (!name) return std::nullopt;
    if (!std::strcmp(name, "apple")) return AuthMethod::apple;
    if (!std::strcmp(name, "google")) return AuthMethod::google;
    return AuthMethod::email;
}

// Needs a non-null name, unlike method(), since strcmp reads it straight away.
LegalSurface surface(const char* name) {
    if (!std::strcmp(name, "account")) return LegalSurface::account;
    if (!std::strcmp(name, "aiConsent")) return LegalSurface::aiConsent;
    return LegalSurface::signIn;
}

// "welcome" has no test of its own: it reaches the last return, as an unlisted name does.
TelemetryScreen screen(const char* name) {
    if (!std::strcmp(name, "emailEntry")) return TelemetryScreen::emailEntry;
    if (!std::strcmp(name, "codeVerification")) return TelemetryScreen::codeVerification;
    if (!std::strcmp(name, "dashboard")) return TelemetryScreen::dashboard;
    if (!std::strcmp(name, "dictionary")) return TelemetryScreen::dictionary;
    if (!std::strcmp(name, "history")) return TelemetryScreen::history;
    if (!std::strcmp(name, "account")) return TelemetryScreen::account;
    return TelemetryScreen::welcome;
}

}  // namespace

// A null name clears a method stored earlier, because method() then gives nullopt.
void setPendingSignInMethod(TelemetryStack& stack, const char* name) { stack.app.pendingSignInMethod = method(name); }

void signupStarted(TelemetryStack& stack, const char* name) {
    stack.telemetry.track(TelemetryEvent::signupStarted(*method(name)));
}

void codeRequested(TelemetryStack& stack) { stack.telemetry.track(TelemetryEvent::codeRequested()); }

void codeResent(TelemetryStack& stack, int resendCount) { stack.telemetry.track(TelemetryEvent::codeResent(resendCount)); }

void legalLinkClicked(TelemetryStack& stack, const QUrl& url, const char* name) {
    stack.app.legalLinkClicked(url, surface(name));
}

void screenViewed(TelemetryStack& stack, const char* name) { stack.app.screenViewed(screen(name)); }

void setupStarted(TelemetryStack& stack) { stack.lifecycle.record(LifecycleFactsClient::Fact::setupStarted()); }

}  // namespace orvelle::telemetrybridge

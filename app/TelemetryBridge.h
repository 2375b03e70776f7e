#pragma once

#include <QUrl>

namespace orvelle {

struct TelemetryStack;

// The sign-in screens and the telemetry area each declare their own copy of the sign-in vocabulary, so no
// source file can see both. This bridge carries the sign-in reports across as the enumerators' names.
namespace telemetrybridge {

void setPendingSignInMethod(TelemetryStack& stack, const char* method);  // nullptr: none
void signupStarted(TelemetryStack& stack, const char* method);
void codeRequested(TelemetryStack& stack);
void codeResent(TelemetryStack& stack, int resendCount);
void legalLinkClicked(TelemetryStack& stack, const QUrl& url, const char* surface);
void screenViewed(TelemetryStack& stack, const char* screen);
void setupStarted(TelemetryStack& stack);

}  // namespace telemetrybridge
}  // namespace orvelle

/*
 * Starts sign-in from the choice screen: each choice is first reported to telemetry and then
 * handed on, a provider to the auth store and email to the callback given at construction.
 */
#include "identity/MacSignInModel.h"

#include "core/LegalLinks.h"

namespace orvelle {

MacSignInModel::MacSignInModel(AuthStore& auth, SignInTelemetry& telemetry, std::function<void()> onChooseEmail,
                               QObject* parent)
    : QObject(parent), auth_(auth), telemetry_(telemetry), onChooseEmail_(std::move(onChooseEmail)) {}

const QUrl& MacSignInModel::legalTermsURL() { return legalLinks::terms(); }

const QUrl& MacSignInModel::legalPrivacyURL() { return legalLinks::privacy(); }

void MacSignInModel::choose(SocialProvider provider) {
    // Choosing the same provider again emits no signal but still starts a new sign-in below.
    if (pressed_ != provider) {
        pressed_ = provider;
        emit pressedChanged();
    }
    // Any provider other than apple counts as google here, so a third one would need its own case.
    const AuthMethod method = provider == SocialProvider::apple ? AuthMethod::apple : AuthMethod::google;
    telemetry_.setPendingSignInMethod(method);
    telemetry_.signupStarted(method);
    auth_.signInWithProvider(provider);
}

void MacSignInModel::chooseEmail() {
    telemetry_.setPendingSignInMethod(AuthMethod::email);
    telemetry_.signupStarted(AuthMethod::email);
    if (onChooseEmail_) onChooseEmail_();
}

void MacSignInModel::cancelBrowserWait() { auth_.cancelBrowserSignIn(); }

void MacSignInModel::openLegalLink(const QUrl& url, const std::function<void(const QUrl&)>& open) {
    // The click is recorded even when no opener was given.
    telemetry_.legalLinkClicked(url, LegalSurface::signIn);
    if (open) open(url);
}

}  // namespace orvelle

/*
 * Turns the choices on the sign-in screen into telemetry and calls on the auth store. Each choice
 * records its pending method and reports the start before the work begins; a provider then goes to
 * the store, while e-mail goes to the callback given at construction. The store and telemetry are
 * held by reference and must outlive the model.
 */
#include "identity/SignInModel.h"

#include "core/LegalLinks.h"

namespace orvelle::identity {

SignInModel::SignInModel(AuthStore& auth, SignInTelemetry& telemetry, std::function<void()> onChooseEmail,
                               QObject* parent)
    : QObject(parent), auth_(auth), telemetry_(telemetry), onChooseEmail_(std::move(onChooseEmail)) {}

const QUrl& SignInModel::legalTermsURL() { return legalLinks::terms(); }

const QUrl& SignInModel::legalPrivacyURL() { return legalLinks::privacy(); }

void SignInModel::choose(SocialProvider provider) {
    // Choosing the same provider again emits no signal but still reports and starts a sign-in;
    // nothing here clears the press.
    if (pressed_ != provider) {
        pressed_ = provider;
        emit pressedChanged();
    }
    const AuthMethod method = provider == SocialProvider::apple ? AuthMethod::apple : AuthMethod::google;
    telemetry_.setPendingSignInMethod(method);
    telemetry_.signupStarted(method);
    auth_.signInWithProvider(provider);
}

void SignInModel::chooseEmail() {
    telemetry_.setPendingSignInMethod(AuthMethod::email);
    telemetry_.signupStarted(AuthMethod::email);
    if (onChooseEmail_) onChooseEmail_();
}

void SignInModel::cancelBrowserWait() { auth_.cancelBrowserSignIn(); }

void SignInModel::openLegalLink(const QUrl& url, const std::function<void(const QUrl&)>& open) {
    telemetry_.legalLinkClicked(url, LegalSurface::signIn);
    if (open) open(url);
}

}  // namespace orvelle::identity

#pragma once

#include "identity/AuthStore.h"
#include "identity/SignInTelemetry.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvelle::identity {

// The sign-in choice screen's state and actions: which provider button was pressed, the provider and
// e-mail choices, the browser-wait cancel and the legal links.
class SignInModel : public QObject {
    Q_OBJECT
public:
    SignInModel(AuthStore& auth, SignInTelemetry& telemetry, std::function<void()> onChooseEmail,
                   QObject* parent = nullptr);

    static const QUrl& legalTermsURL();
    static const QUrl& legalPrivacyURL();

    AuthStore& auth() const { return auth_; }
    std::optional<SocialProvider> pressed() const { return pressed_; }

    void choose(SocialProvider provider);
    void chooseEmail();
    void cancelBrowserWait();
    // Reports the click and then opens the address with `open` (the desktop's handler in the application).
    void openLegalLink(const QUrl& url, const std::function<void(const QUrl&)>& open);

signals:
    void pressedChanged();

private:
    AuthStore& auth_;
    SignInTelemetry& telemetry_;
    std::function<void()> onChooseEmail_;
    std::optional<SocialProvider> pressed_;
};

}  // namespace orvelle::identity

/*
 * Holds the typed address and turns it into a code request through the auth store, whose busy
 * state also decides whether another request may start.
 */
#include "identity/EmailModel.h"

#include "identity/SignInRules.h"

#include <QPointer>

namespace orvelle::identity {

EmailModel::EmailModel(AuthStore& auth, SignInTelemetry& telemetry, QObject* parent)
    : QObject(parent), auth_(auth), telemetry_(telemetry) {}

void EmailModel::setEmail(const QString& email) {
    if (email == email_) return;
    email_ = email;
    emit emailChanged();
}

bool EmailModel::canSend() const { return signin::canSend(email_, auth_.isWorking()); }

void EmailModel::send() {
    if (!canSend()) return;
    emit focusReleased();
    // The reply captures the store and the telemetry, not this model, so it never touches the
    // model's own members.
    AuthStore* auth = &auth_;
    SignInTelemetry* telemetry = &telemetry_;
    auth_.requestEmailCode(signin::trimmedAddress(email_), [auth, telemetry] {
        if (auth->pendingEmailCode()) telemetry->codeRequested();
    });
}

}  // namespace orvelle::identity

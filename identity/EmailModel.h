#pragma once

#include "identity/AuthStore.h"
#include "identity/SignInTelemetry.h"

#include <QObject>

namespace orvelle::identity {

// The e-mail entry screen's state: the typed address (kept as typed) and the code request.
class EmailModel : public QObject {
    Q_OBJECT
public:
    EmailModel(AuthStore& auth, SignInTelemetry& telemetry, QObject* parent = nullptr);

    AuthStore& auth() const { return auth_; }
    const QString& email() const { return email_; }
    void setEmail(const QString& email);
    bool canSend() const;
    // Sends the trimmed address when it may be sent; reports "Code_requested" once a code is pending.
    void send();

signals:
    void emailChanged();
    void focusReleased();

private:
    AuthStore& auth_;
    SignInTelemetry& telemetry_;
    QString email_;
};

}  // namespace orvelle::identity

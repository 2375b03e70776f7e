#pragma once

#include "identity/SocialProvider.h"

#include <QString>

#include <optional>

namespace orvelle::identity {

// The one failure type of the identity area: a case with its associated values.
class AuthError {
public:
    enum class Kind {
        notConfigured,        // text: the detail
        providerUnavailable,  // provider
        service,              // text: the code; correlationID
        unexpected,           // text
        cancelled,
        unauthorized,
        identityMissing,
        sessionUnreadable,
        offline,
        keyringLocked,   // the desktop keyring refused to keep the tokens: it is locked
        keyringMissing,  // no desktop keyring answered
    };

    static AuthError notConfigured(QString detail) { return AuthError(Kind::notConfigured, std::move(detail)); }
    static AuthError providerUnavailable(SocialProvider p) {
        AuthError e(Kind::providerUnavailable);
        e.provider_ = p;
        return e;
    }
    static AuthError service(QString code, std::optional<QString> correlationID) {
        AuthError e(Kind::service, std::move(code));
        e.correlationID_ = std::move(correlationID);
        return e;
    }
    static AuthError unexpected(QString text) { return AuthError(Kind::unexpected, std::move(text)); }
    static AuthError cancelled() { return AuthError(Kind::cancelled); }
    static AuthError unauthorized() { return AuthError(Kind::unauthorized); }
    static AuthError identityMissing() { return AuthError(Kind::identityMissing); }
    static AuthError sessionUnreadable() { return AuthError(Kind::sessionUnreadable); }
    static AuthError offline() { return AuthError(Kind::offline); }
    static AuthError keyringLocked() { return AuthError(Kind::keyringLocked); }
    static AuthError keyringMissing() { return AuthError(Kind::keyringMissing); }

    Kind kind() const { return kind_; }
    // The detail, the service code or the unexpected text, by case; empty for the others.
    const QString& text() const { return text_; }
    const QString& code() const { return text_; }
    const std::optional<QString>& correlationID() const { return correlationID_; }
    SocialProvider provider() const { return provider_; }

    bool operator==(const AuthError&) const = default;

    // The diagnostic text written to the log.
    QString logDescription() const;
    // The case name and its associated values, e.g. service(code: "X", correlationID: nil).
    QString debugDescription() const;

private:
    explicit AuthError(Kind kind, QString text = {}) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    QString text_;
    std::optional<QString> correlationID_;
    SocialProvider provider_ = SocialProvider::apple;
};

}  // namespace orvelle::identity

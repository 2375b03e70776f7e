#pragma once

#include <QString>

namespace orvelle::identity {

// Which identity service and tenant the repository talks to. The built-in values are build settings with
// no run-time override; staging uses the production identity service.
struct AuthConfig {
    QString middlewareURL;    // https base address, no path, no trailing slash
    QString issuerURL;        // https, path "/realms/orvelle"
    QString slug;             // tenant
    QString clientId;         // lower-case UUID text
    QString callbackScheme;   // "orvelle"
    QString keychainService;  // "com.tarnwick.orvelle.identity"

    bool operator==(const AuthConfig&) const = default;
    bool isConfigured() const { return !slug.isEmpty() && !clientId.isEmpty(); }

    static const AuthConfig& production();
    static const AuthConfig& staging();
    // What the application builds its repository with: a copy of production, whatever the environment.
    static const AuthConfig& current();
};

}  // namespace orvelle::identity

/*
 * Builds the built-in identity settings from the deployment constants, each once on first use, so
 * the returned references stay valid while the program runs.
 */
#include "identity/AuthConfig.h"

#include "core/Endpoints.h"

namespace orvelle::identity {

namespace {

// Filled by position: the order must match AuthConfig's members, which are all QString, so swapped
// values would still compile.
AuthConfig fromDeployment(const Endpoints::Deployment& d) {
    return AuthConfig{d.identityMiddlewareURL,
                      d.identityIssuerURL,
                      d.identitySlug,
                      d.identityClientID,
                      QStringLiteral("orvelle"),
                      QStringLiteral("com.tarnwick.orvelle.identity")};
}

}  // namespace

const AuthConfig& AuthConfig::production() {
    static const AuthConfig config = fromDeployment(Endpoints::Production);
    return config;
}

const AuthConfig& AuthConfig::staging() {
    static const AuthConfig config = fromDeployment(Endpoints::Staging);
    return config;
}

const AuthConfig& AuthConfig::current() {
    static const AuthConfig config = production();
    return config;
}

}  // namespace orvelle::identity

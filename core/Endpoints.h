#pragma once

#include "core/EnumText.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <array>
#include <optional>

namespace orvelle {

class UserDefaults;

// The deployment this build belongs to. On this platform the environment is the ORVELLE_ENVIRONMENT build
// setting (what an application bundle would carry as its Info value "OrvelleEnvironment").
class AppEnvironment {
public:
    enum Value { production, staging };

    constexpr AppEnvironment(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<AppEnvironment, 2> allCases() { return {production, staging}; }
    static inline const QString infoKey = QStringLiteral("OrvelleEnvironment");

    // The build's environment, decided once per process.
    static AppEnvironment current();
    // The rule behind current(): a string that is "staging" once trimmed and lower-cased selects staging;
    // anything else (no value, another string, a non-string) production.
    static AppEnvironment fromInfoValue(const QVariant& infoValue);

    QString rawValue() const;
    bool isStaging() const { return value_ == staging; }

private:
    Value value_;
};
QString toString(AppEnvironment environment);
std::optional<AppEnvironment> enumFromString(QStringView text, std::type_identity<AppEnvironment>);

// Built-in service addresses and identity constants, and the resolution of the gateway and control-plane
// addresses (run-time override, else the user-defaults key, else the environment's built-in address).
namespace Endpoints {

// One deployment's built-in addresses and identity constants.
struct Deployment {
    QString gatewayURL;             // wss, path /v1/stream
    QString controlPlaneURL;        // https, no path, no trailing slash
    QString identityMiddlewareURL;  // https, no path
    QString identityIssuerURL;      // https, path /realms/orvelle
    QString identitySlug;
    QString identityClientID;       // lower-case UUID text
};
extern const Deployment Production;
extern const Deployment Staging;  // the identity service is the production one

// Services run on this machine for development (plain text, loopback only).
struct LocalDeployment {
    QString gatewayURL;
    QString controlPlaneURL;
};
extern const LocalDeployment Local;

inline const QString gatewayOverrideKey = QStringLiteral("orvelle.gateway.url");
inline const QString controlPlaneOverrideKey = QStringLiteral("orvelle.controlplane.url");

// The environment's built-in addresses, fixed once computed.
const QString& gatewayDefault();
const QString& controlPlaneDefault();

// Process-wide overrides set by the run-time backend switch; absent at start, never persisted.
namespace Runtime {
// Replaces both overrides: an absent value clears that override, a present one is stored trimmed (a value
// of only whitespace becomes the empty string, which still counts as set).
void setOverrides(std::optional<QString> gateway, std::optional<QString> controlPlane);
void clearOverrides();
std::optional<QString> gatewayOverride();
std::optional<QString> controlPlaneOverride();
}  // namespace Runtime

// The gateway WebSocket address, used exactly as chosen. None when it does not parse, or when it would
// carry the bearer token in plain text to a host other than this machine (refused with a log line).
std::optional<QUrl> gatewayURL(const UserDefaults& defaults);
// The control-plane base address; one trailing "/" is dropped. None as for the gateway; callers then
// fall back to controlPlaneDefault().
std::optional<QUrl> controlPlaneURL(const UserDefaults& defaults);

}  // namespace Endpoints

}  // namespace orvelle

#include "core/Endpoints.h"

#include "core/Addresses.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/UserDefaults.h"

#include <mutex>

namespace orvelle {

ORV_DECLARE_LOG(endpoints);
ORV_DEFINE_LOG(endpoints, "VoiceCore.endpoints")

QString AppEnvironment::rawValue() const { return toString(*this); }

QString toString(AppEnvironment environment) {
    return environment.isStaging() ? QStringLiteral("staging") : QStringLiteral("production");
}

template <>
std::optional<AppEnvironment> fromString<AppEnvironment>(QStringView text) {
    if (text == u"production") return AppEnvironment::production;
    if (text == u"staging") return AppEnvironment::staging;
    return std::nullopt;
}

AppEnvironment AppEnvironment::fromInfoValue(const QVariant& infoValue) {
    if (infoValue.typeId() != QMetaType::QString) return production;
    return text::lowercased(text::trimmed(infoValue.toString())) == u"staging" ? staging : production;
}

AppEnvironment AppEnvironment::current() {
    static const AppEnvironment environment = fromInfoValue(QVariant(QStringLiteral(ORVELLE_ENVIRONMENT)));
    return environment;
}

namespace Endpoints {

// Each deployment serves its services under one domain (a build setting): gateway., api., id. and auth.
namespace Production {
const QString gatewayURL = QStringLiteral("wss://gateway." ORVELLE_PRODUCTION_HOST "/v1/stream");
const QString controlPlaneURL = QStringLiteral("https://api." ORVELLE_PRODUCTION_HOST);
const QString identityMiddlewareURL = QStringLiteral("https://id." ORVELLE_PRODUCTION_HOST);
const QString identityIssuerURL = QStringLiteral("https://auth." ORVELLE_PRODUCTION_HOST "/realms/orvelle");
const QString identitySlug = QStringLiteral("orvelle");
const QString identityClientID = QStringLiteral(ORVELLE_IDENTITY_CLIENT_ID);
}  // namespace Production

namespace Staging {
const QString gatewayURL = QStringLiteral("wss://gateway." ORVELLE_STAGING_HOST "/v1/stream");
const QString controlPlaneURL = QStringLiteral("https://api." ORVELLE_STAGING_HOST);
// The identity service has one deployment for both environments.
const QString identityMiddlewareURL = QStringLiteral("https://id." ORVELLE_PRODUCTION_HOST);
const QString identityIssuerURL = QStringLiteral("https://auth." ORVELLE_PRODUCTION_HOST "/realms/orvelle");
const QString identitySlug = QStringLiteral("orvelle");
const QString identityClientID = QStringLiteral(ORVELLE_IDENTITY_CLIENT_ID);
}  // namespace Staging

namespace Local {
const QString gatewayURL = QStringLiteral("ws://127.0.0.1:8080/v1/stream");
const QString controlPlaneURL = QStringLiteral("http://127.0.0.1:8081");
}  // namespace Local

const QString& gatewayDefault() {
    static const QString value = AppEnvironment::current().isStaging() ? Staging::gatewayURL : Production::gatewayURL;
    return value;
}

const QString& controlPlaneDefault() {
    static const QString value =
        AppEnvironment::current().isStaging() ? Staging::controlPlaneURL : Production::controlPlaneURL;
    return value;
}

namespace {

struct Overrides {
    std::mutex mutex;
    std::optional<QString> gateway;
    std::optional<QString> controlPlane;
};

Overrides& overrides() {
    static Overrides o;
    return o;
}

std::optional<QString> trimmedOrAbsent(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    return text::trimmed(*value);
}

QString choose(std::optional<QString> override, const UserDefaults& defaults, const QString& key,
               const QString& fallback) {
    QString chosen = override ? *override : defaults.string(key).value_or(QString());
    return chosen.isEmpty() ? fallback : chosen;
}

std::optional<QUrl> parse(const QString& address, const char* service) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    if (!addresses::mayCarryCredentials(url)) {
        ORV_LOG_WARN(endpoints) << service << " address refused — it would send credentials in plain text or to no host: "
                                << url.toDisplayString(QUrl::RemoveUserInfo);
        return std::nullopt;
    }
    return url;
}

}  // namespace

namespace Runtime {

void setOverrides(std::optional<QString> gateway, std::optional<QString> controlPlane) {
    auto g = trimmedOrAbsent(gateway);
    auto c = trimmedOrAbsent(controlPlane);
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.gateway.swap(g);
    o.controlPlane.swap(c);
}

void clearOverrides() { setOverrides(std::nullopt, std::nullopt); }

std::optional<QString> gatewayOverride() {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    return o.gateway;
}

std::optional<QString> controlPlaneOverride() {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    return o.controlPlane;
}

}  // namespace Runtime

std::optional<QUrl> gatewayURL(const UserDefaults& defaults) {
    return parse(choose(Runtime::gatewayOverride(), defaults, gatewayOverrideKey, gatewayDefault()), "gateway");
}

std::optional<QUrl> controlPlaneURL(const UserDefaults& defaults) {
    QString chosen = choose(Runtime::controlPlaneOverride(), defaults, controlPlaneOverrideKey, controlPlaneDefault());
    if (chosen.endsWith(u'/')) chosen.chop(1);
    return parse(chosen, "control-plane");
}

}  // namespace Endpoints

}  // namespace orvelle

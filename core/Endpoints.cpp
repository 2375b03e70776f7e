/*
 * Works out which gateway and control-plane addresses the process uses. The build's environment
 * picks a built-in address, and choose() puts a run-time override or a user-defaults value ahead
 * of it. The chosen text then goes through parse(), which yields no URL if it is invalid or may
 * not carry credentials. Overrides are shared by the whole process behind one mutex, while the
 * environment and built-in defaults are settled on first use.
 */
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

// Matches the exact names only, with no trimming or case folding, and reports unknown text as
// absent; fromInfoValue() is the lenient counterpart that falls back to production.
std::optional<AppEnvironment> enumFromString(QStringView text, std::type_identity<AppEnvironment>) {
    if (text == u"production") return AppEnvironment::production;
    if (text == u"staging") return AppEnvironment::staging;
    return std::nullopt;
}

AppEnvironment AppEnvironment::fromInfoValue(const QVariant& infoValue) {
    if (infoValue.typeId() != QMetaType::QString) return production;
    // For example, " Staging " selects staging, while "stage" gives production.
    return text::lowercased(text::trimmed(infoValue.toString())) == u"staging" ? staging : production;
}

AppEnvironment AppEnvironment::current() {
    static const AppEnvironment environment = fromInfoValue(QVariant(QStringLiteral(ORVELLE_ENVIRONMENT)));
    return environment;
}

namespace Endpoints {

// Each deployment serves its services under one domain (a build setting): gateway., api., id. and auth.
const Deployment Production{
    QStringLiteral("wss://gateway." ORVELLE_PRODUCTION_HOST "/v1/stream"),
    QStringLiteral("https://api." ORVELLE_PRODUCTION_HOST),
    QStringLiteral("https://id." ORVELLE_PRODUCTION_HOST),
    QStringLiteral("https://auth." ORVELLE_PRODUCTION_HOST "/realms/orvelle"),
    QStringLiteral("orvelle"),
    QStringLiteral(ORVELLE_IDENTITY_CLIENT_ID),
};

// Copies four values from Production, which must therefore stay defined above: globals in one
// source file are initialised in order of definition.
const Deployment Staging{
    QStringLiteral("wss://gateway." ORVELLE_STAGING_HOST "/v1/stream"),
    QStringLiteral("https://api." ORVELLE_STAGING_HOST),
    Production.identityMiddlewareURL,
    Production.identityIssuerURL,
    Production.identitySlug,
    Production.identityClientID,
};

const LocalDeployment Local{
    QStringLiteral("ws://127.0.0.1:8080/v1/stream"),
    QStringLiteral("http://127.0.0.1:8081"),
};

// The first call copies the address out of the deployment globals and keeps it for the life of the
// process, so those globals must already be constructed by then.
const QString& gatewayDefault() {
    static const QString value = AppEnvironment::current().isStaging() ? Staging.gatewayURL : Production.gatewayURL;
    return value;
}

const QString& controlPlaneDefault() {
    static const QString value =
        AppEnvironment::current().isStaging() ? Staging.controlPlaneURL : Production.controlPlaneURL;
    return value;
}

namespace {

// The mutex guards both strings; hold it for any read or write of them.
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

// An override that is set wins even when empty, and then leads to the fallback: with an override
// of "" the user-defaults value is skipped and the built-in address is used. Without an override,
// a missing or empty defaults value also gives the fallback.
QString choose(std::optional<QString> override, const UserDefaults& defaults, const QString& key,
               const QString& fallback) {
    QString chosen = override ? *override : defaults.string(key).value_or(QString());
    return chosen.isEmpty() ? fallback : chosen;
}

std::optional<QUrl> parse(const QString& address, const char* service) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    if (!addresses::mayCarryCredentials(url)) {
        // User name and password are removed from the logged address.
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
    // Trimming is done before the lock is taken. The swaps move the old strings into g and c,
    // which are destroyed after the lock is released because they were declared before it.
    std::lock_guard lock(o.mutex);
    o.gateway.swap(g);
    o.controlPlane.swap(c);
}

void clearOverrides() { setOverrides(std::nullopt, std::nullopt); }

std::optional<QString> gatewayOverride() {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    // Returns a copy made while the lock is held, so the caller's value is unaffected by later
    // changes.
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
    // Comes after choose(), so an override, a stored value and the built-in address are treated
    // alike; of two trailing slashes one remains.
    if (chosen.endsWith(u'/')) chosen.chop(1);
    return parse(chosen, "control-plane");
}

}  // namespace Endpoints

}  // namespace orvelle

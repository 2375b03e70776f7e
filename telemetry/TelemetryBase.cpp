/*
 * Turns the installation's facts and campaign labels into the property maps handed to the
 * analytics client. Labels are filtered once, in the campaign constructor, so both label
 * conversions copy them unchecked.
 */
#include "telemetry/TelemetryBase.h"

namespace orvelle::telemetry {

TelemetryProperties TelemetryBase::superProperties() const {
    using V = TelemetryValue;
    // An unset build passes an empty optional, which propertiesOf leaves out: app_build is then
    // absent, not null or zero.
    return propertiesOf({
        {"platform", V::string(toString(platform))},
        {"app_version", V::string(appVersion)},
        {"app_build", appBuild ? std::optional(V::integer(*appBuild)) : std::nullopt},
        {"os_version", V::string(osVersion)},
        {"country", V::string(country)},
        {"device_model", V::string(deviceModel)},
        {"timezone", V::string(timezone)},
        {"device_language", V::string(deviceLanguage)},
        {"is_logged_in", V::boolean(isLoggedIn)},
    });
}

TelemetryCampaign::TelemetryCampaign(const QMap<QString, QString>& from) {
    // From utm_source "news", an empty utm_term and an unknown key "other", just utm_source is
    // kept.
    for (auto it = from.begin(); it != from.end(); ++it)
        if (keys.contains(it.key()) && !it.value().isEmpty()) labels.insert(it.key(), it.value());
}

TelemetryProperties TelemetryCampaign::superProperties() const {
    TelemetryProperties out;
    for (auto it = labels.begin(); it != labels.end(); ++it) out.insert(it.key(), TelemetryValue::string(it.value()));
    // Written even without labels, so registering an empty campaign replaces an earlier
    // "download_token" with "none".
    out.insert(QStringLiteral("attribution_source"),
               TelemetryValue::string(labels.isEmpty() ? QStringLiteral("none") : QStringLiteral("download_token")));
    return out;
}

TelemetryProperties TelemetryCampaign::initialProperties() const {
    TelemetryProperties out;
    for (auto it = labels.begin(); it != labels.end(); ++it)
        out.insert(QStringLiteral("initial_") + it.key(), TelemetryValue::string(it.value()));
    return out;
}

}  // namespace orvelle::telemetry

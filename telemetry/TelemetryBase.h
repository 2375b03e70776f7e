#pragma once

#include "core/TelemetryValue.h"
#include "core/TelemetryVocabulary.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvelle::telemetry {

// The installation's base super properties, registered once per launch.
struct TelemetryBase {
    QString appVersion;
    std::optional<qint64> appBuild;
    QString osVersion;
    QString country;
    QString deviceModel;
    QString timezone;
    QString deviceLanguage;
    bool isLoggedIn = false;
    TelemetryPlatform platform = TelemetryPlatform::desktop;

    TelemetryProperties superProperties() const;
    friend bool operator==(const TelemetryBase&, const TelemetryBase&) = default;
};

// The install campaign's labels: only the five campaign keys, only non-empty values.
struct TelemetryCampaign {
    static inline const QStringList keys = {QStringLiteral("utm_source"), QStringLiteral("utm_medium"),
                                            QStringLiteral("utm_campaign"), QStringLiteral("utm_content"),
                                            QStringLiteral("utm_term")};
    QMap<QString, QString> labels;

    TelemetryCampaign() = default;
    explicit TelemetryCampaign(const QMap<QString, QString>& from);
    static TelemetryCampaign none() { return {}; }

    // Every label, then "attribution_source" ("download_token" with labels, "none" without).
    TelemetryProperties superProperties() const;
    // "initial_" + key for every label, for the people profile.
    TelemetryProperties initialProperties() const;
    friend bool operator==(const TelemetryCampaign&, const TelemetryCampaign&) = default;
};

}  // namespace orvelle::telemetry

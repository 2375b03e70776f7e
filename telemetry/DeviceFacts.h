#pragma once

#include "telemetry/TelemetryBase.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvelle::telemetry {

// What the system says about the installation, as read; TelemetryBase is made from it by the rules of the
// base properties ("unknown" where a fact is missing).
struct DeviceFacts {
    std::optional<QString> appVersion;
    std::optional<QString> appBuild;      // the build number as text
    QString osVersionID;                  // "12", "22.04", "6.1.5"
    std::optional<QString> region;        // "US"
    std::optional<QString> model;         // the machine's product name
    QString timezoneID;                   // "Europe/Berlin"
    QStringList preferredLanguages;       // "en-US", "de_DE", ...

    // This machine: the build's version and number, os-release, the DMI product name, the locale and time zone.
    static DeviceFacts current();
    // "major.minor" and ".patch" when the patch is not 0, from a dotted version ("12" gives "12.0").
    static QString osVersion(const QString& versionID);
    // VERSION_ID of an os-release text.
    static QString osReleaseVersionID(const QString& osRelease);

    TelemetryBase base(bool isLoggedIn) const;
};

}  // namespace orvelle::telemetry

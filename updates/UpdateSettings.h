#pragma once

#include "core/ServiceAddress.h"
#include "updates/UpdatePolicy.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace orvelle::updates {

namespace VoiceUpdates {
inline const QString latestPath = QStringLiteral("/app/latest");
inline const QString feedPath = QStringLiteral("/app/appcast.xml");
// The platform name the latest-version check reports.
inline const QString platformName = QStringLiteral("linux");
}  // namespace VoiceUpdates

// Where the control-plane service is (read whenever an address is built), which channel, which build is
// running.
class UpdateSettings {
public:
    // The key of the build number in the application's information dictionary.
    static inline const QString buildVersionKey = QStringLiteral("CFBundleVersion");

    UpdateSettings(ServiceAddress baseURL, QString channel, std::optional<qint64> currentBuild, double checkInterval,
                   UpdatePolicy policy);
    // The build number is read from `info` (a non-integer or missing value leaves it unknown).
    static UpdateSettings fromBundle(ServiceAddress baseURL, QString channel, const QVariantMap& info, double checkInterval,
                                     double cooldown);

    QUrl baseURL() const { return baseURL_.current(); }
    const QString& channel() const { return channel_; }
    std::optional<qint64> currentBuild() const { return currentBuild_; }
    double checkInterval() const { return checkInterval_; }
    const UpdatePolicy& policy() const { return policy_; }

    QUrl latestURL() const;
    QUrl feedURL() const;
    bool usesCustomChannel() const { return channel_ != QLatin1String("stable"); }

    bool operator==(const UpdateSettings&) const = default;

private:
    QUrl address(const QString& path, bool withPlatform) const;

    ServiceAddress baseURL_;
    QString channel_;
    std::optional<qint64> currentBuild_;
    double checkInterval_;
    UpdatePolicy policy_;
};

}  // namespace orvelle::updates

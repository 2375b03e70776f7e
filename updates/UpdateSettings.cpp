/*
 * Builds the two addresses the update code asks the service for, the latest version and the feed.
 * fromBundle extracts the running build number from the information map, and address() later puts
 * it into the query together with the channel. latestURL and feedURL share address() and differ in
 * the path and in whether the platform is named.
 */
#include "updates/UpdateSettings.h"

#include "core/BuildNumber.h"

#include <QUrlQuery>

namespace orvelle::updates {

UpdateSettings::UpdateSettings(ServiceAddress baseURL, QString channel, std::optional<qint64> currentBuild,
                               double checkInterval, UpdatePolicy policy)
    : baseURL_(std::move(baseURL)),
      channel_(std::move(channel)),
      currentBuild_(currentBuild),
      checkInterval_(checkInterval),
      policy_(policy) {}

UpdateSettings UpdateSettings::fromBundle(ServiceAddress baseURL, QString channel, const QVariantMap& info,
                                          double checkInterval, double cooldown) {
    std::optional<qint64> build;
    const auto it = info.find(buildVersionKey);
    // Only a string value is parsed; a number stored as an integer variant leaves the build
    // unknown, just like a missing key.
    if (it != info.end() && it->typeId() == QMetaType::QString) build = parseBuildNumber(it->toString());
    return UpdateSettings(std::move(baseURL), std::move(channel), build, checkInterval, UpdatePolicy{cooldown});
}

QUrl UpdateSettings::address(const QString& path, bool withPlatform) const {
    // The path is appended as a component: a base path of its own is kept, and never doubled slashes.
    QUrl url = baseURL();
    // A base path of /api/ is cut to /api and gives /api/app/latest; a lone / becomes empty and
    // gives /app/latest.
    QString basePath = url.path();
    while (basePath.endsWith(u'/')) basePath.chop(1);
    url.setPath(basePath + path);
    if (!url.isValid()) return url;
    // The fallback without a query, returned if adding the query makes the address invalid.
    const QUrl plain = url;
    QUrlQuery query;
    if (withPlatform) query.addQueryItem(QStringLiteral("platform"), VoiceUpdates::platformName);
    query.addQueryItem(QStringLiteral("channel"), channel_);
    // An unknown build is left out of the query instead of being sent as some number.
    if (currentBuild_) query.addQueryItem(QStringLiteral("build"), QString::number(*currentBuild_));
    url.setQuery(query);
    return url.isValid() ? url : plain;
}

QUrl UpdateSettings::latestURL() const { return address(VoiceUpdates::latestPath, true); }
QUrl UpdateSettings::feedURL() const { return address(VoiceUpdates::feedPath, false); }

}  // namespace orvelle::updates

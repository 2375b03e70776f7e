#include "services/StatsClient.h"

#include <QUrl>

namespace orvelle::services {

QString StatsClient::path(const QByteArray& timeZoneID) {
    const QString id = timeZoneID.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(timeZoneID);
    // The characters a query allows stay as they are ("Etc/GMT+5" keeps its "/" and "+").
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArrayLiteral("!$&'()*+,/:;=?@")));
    if (encoded.isEmpty()) encoded = QStringLiteral("UTC");
    return QStringLiteral("/api/v1/stats?tz=") + encoded;
}

Async<ControlPlaneResult<UsageStats>> StatsClient::stats(const QTimeZone& timeZone) const {
    return transport_.sendDecoding<UsageStats>("GET", path(timeZone.id()));
}

}  // namespace orvelle::services

#pragma once

#include "services/ControlPlaneTransport.h"
#include "services/UsageStats.h"

#include <QTimeZone>

namespace orvelle::services {

// Fetches the user's usage figures as the service counts them in a time zone.
class StatsClient {
public:
    explicit StatsClient(ControlPlaneTransport transport) : transport_(std::move(transport)) {}
    Async<ControlPlaneResult<UsageStats>> stats(const QTimeZone& timeZone) const;
    // "/api/v1/stats?tz=<IANA id>", the id percent-encoded for a query ("UTC" when empty).
    static QString path(const QByteArray& timeZoneID);

private:
    ControlPlaneTransport transport_;
};

}  // namespace orvelle::services

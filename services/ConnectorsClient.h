#pragma once

#include "services/Connectors.h"
#include "services/ControlPlaneTransport.h"

#include <optional>

namespace orvelle::services {

// Lists connectors, lists and synchronises the user's connections, starts and removes one.
class ConnectorsClient {
public:
    explicit ConnectorsClient(ControlPlaneTransport transport) : transport_(std::move(transport)) {}

    Async<ControlPlaneResult<QList<Connector>>> connectors() const;
    Async<ControlPlaneResult<ConnectionsSnapshot>> connections() const;
    Async<ControlPlaneResult<ConnectionsSnapshot>> sync() const;
    Async<ControlPlaneResult<ConnectStart>> start(const QString& tool, const std::optional<QString>& successRedirect,
                                                  const std::optional<QString>& errorRedirect,
                                                  bool allowProgressiveScopes) const;
    Async<ControlPlaneResult<Done>> disconnect(const QString& tool) const;

    // "/api/v1/connections/<tool>": the key is one path segment, whatever characters the service put in it.
    static QString toolPath(const QString& tool);

private:
    ControlPlaneTransport transport_;
};

// Reads and starts extraction jobs.
class ExtractionClient {
public:
    explicit ExtractionClient(ControlPlaneTransport transport) : transport_(std::move(transport)) {}
    Async<ControlPlaneResult<ExtractionJob>> run() const;
    Async<ControlPlaneResult<ExtractionJob>> job(const QString& jobID) const;

private:
    ControlPlaneTransport transport_;
};

}  // namespace orvelle::services

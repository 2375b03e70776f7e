/*
 * Turns each call into one HTTP request on the transport and hands back its future result. Most
 * calls name the type the answer is decoded as, and a failure travels inside the result for the
 * caller to inspect. Nothing is cached or retried here, so each call sends its own request.
 */
#include "services/ConnectorsClient.h"

#include "services/DictionaryClient.h"

#include <QJsonObject>

namespace orvelle::services {

// The key is encoded as one path component. Gmail gives /api/v1/connections/gmail, which
// disconnect() uses as it is and start() extends with /start.
QString ConnectorsClient::toolPath(const QString& tool) {
    return QStringLiteral("/api/v1/connections/") + percentEncodedComponent(tool);
}

Async<ControlPlaneResult<QList<Connector>>> ConnectorsClient::connectors() const {
    return transport_.sendDecoding<ConnectorList>("GET", QStringLiteral("/api/v1/connections/connectors"))
        .map([](ControlPlaneResult<ConnectorList> r) -> ControlPlaneResult<QList<Connector>> {
            // The two result types differ, so the error has to be wrapped again; on success only
            // the list inside the reply is passed on.
            if (!r) return std::unexpected(r.error());
            return r->connectors;
        });
}

Async<ControlPlaneResult<ConnectionsSnapshot>> ConnectorsClient::connections() const {
    return transport_.sendDecoding<ConnectionsSnapshot>("GET", QStringLiteral("/api/v1/connections"));
}

// A POST without a body that answers with the same snapshot type as the plain listing, so callers
// can treat both answers alike.
Async<ControlPlaneResult<ConnectionsSnapshot>> ConnectorsClient::sync() const {
    return transport_.sendDecoding<ConnectionsSnapshot>("POST", QStringLiteral("/api/v1/connections/sync"));
}

Async<ControlPlaneResult<ConnectStart>> ConnectorsClient::start(const QString& tool,
                                                                const std::optional<QString>& successRedirect,
                                                                const std::optional<QString>& errorRedirect,
                                                                bool allowProgressiveScopes) const {
    QJsonObject body{{QStringLiteral("allow_progressive_scopes"), allowProgressiveScopes}};
    // A redirect that is not given is left out of the body, not sent as null, whereas
    // allow_progressive_scopes is sent every time.
    if (successRedirect) body.insert(QStringLiteral("success_redirect_uri"), *successRedirect);
    if (errorRedirect) body.insert(QStringLiteral("error_redirect_uri"), *errorRedirect);
    return transport_.sendDecoding<ConnectStart>("POST", toolPath(tool) + QStringLiteral("/start"), json::compact(body));
}

Async<ControlPlaneResult<Done>> ConnectorsClient::disconnect(const QString& tool) const {
    // Success needs no body to decode, which suits an empty 204 answer.
    return transport_.sendIgnoringAnswer("DELETE", toolPath(tool));
}

Async<ControlPlaneResult<ExtractionJob>> ExtractionClient::run() const {
    // Sends an empty JSON object, as there are no options to pass.
    return transport_.sendDecoding<ExtractionJob>("POST", QStringLiteral("/api/v1/extraction/run"), QByteArray("{}"));
}

Async<ControlPlaneResult<ExtractionJob>> ExtractionClient::job(const QString& jobID) const {
    return transport_.sendDecoding<ExtractionJob>(
        "GET", QStringLiteral("/api/v1/extraction/jobs/") + percentEncodedComponent(jobID));
}

}  // namespace orvelle::services

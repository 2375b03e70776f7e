/*
 * Fetches and deletes the persona at one shared path, passing the transport's result on unchanged.
 */
#include "services/PersonaClient.h"

namespace orvelle::services {

namespace {
const QString kPersonaPath = QStringLiteral("/api/v1/persona/me");
}

Async<ControlPlaneResult<Persona>> PersonaClient::persona() const { return transport_.sendDecoding<Persona>("GET", kPersonaPath); }

Async<ControlPlaneResult<Done>> PersonaClient::deletePersona(const std::optional<DeletionFeedback>& feedback) const {
    // Stays unset without feedback, so the request then carries neither a body nor a content type.
    std::optional<QByteArray> body;
    if (feedback) body = feedback->jsonBody();
    return transport_.sendIgnoringAnswer("DELETE", kPersonaPath, body);
}

}  // namespace orvelle::services

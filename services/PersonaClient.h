#pragma once

#include "services/ControlPlaneTransport.h"
#include "services/DeletionFeedback.h"
#include "services/Persona.h"

#include <optional>

namespace orvelle::services {

// Reads and deletes what the service has learned of the user.
class PersonaClient {
public:
    explicit PersonaClient(ControlPlaneTransport transport) : transport_(std::move(transport)) {}
    Async<ControlPlaneResult<Persona>> persona() const;
    // Deletes it, with the survey answer as the body when there is one.
    Async<ControlPlaneResult<Done>> deletePersona(const std::optional<DeletionFeedback>& feedback) const;

private:
    ControlPlaneTransport transport_;
};

}  // namespace orvelle::services

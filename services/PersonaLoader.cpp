/*
 * Drives the persona request and publishes its progress as a phase. A read moves the phase to
 * loading, then to loaded or failed, and a failure is turned into a sentence for the user on the
 * way.
 */
#include "services/PersonaLoader.h"

#include "services/TransportErrorText.h"

namespace orvelle::services {

PersonaLoader::PersonaLoader(ControlPlaneTransport transport, QObject* parent)
    : QObject(parent), client_(std::move(transport)) {}

void PersonaLoader::setPhase(Phase phase) {
    // Phases compare with their contents, so a reload during loading emits nothing.
    if (phase == phase_) return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void PersonaLoader::load() {
    // A failed phase is not idle, so trying again after a failure takes reload().
    if (phase_.kind == Phase::Kind::idle) reload();
}

void PersonaLoader::reload() {
    // Set before the request goes out, so a load() call meanwhile sends nothing.
    setPhase(Phase::loading());
    client_.persona().then(this, [this](ControlPlaneResult<Persona> r) {
        setPhase(r ? Phase::loaded(std::move(*r)) : Phase::failed(failureText(r.error())));
    });
}

QString PersonaLoader::failureText(const ControlPlaneFailure& failure) {
    const QString couldNotLoad = QStringLiteral("Could not load what has been learned. Try again in a moment.");
    switch (failure.kind()) {
    case ControlPlaneFailure::Kind::transport: return userMessage(*failure.transportError());
    case ControlPlaneFailure::Kind::conflict:
        return isBlank(failure.message()) ? QStringLiteral("Something else is running. Try again in a moment.")
                                          : failure.message();
    case ControlPlaneFailure::Kind::refused: return isBlank(failure.message()) ? couldNotLoad : failure.message();
    case ControlPlaneFailure::Kind::unavailable:
        // The service's own message is ignored for this kind.
        return QStringLiteral("This is not available right now. Try again in a moment.");
    default: return couldNotLoad;
    }
}

}  // namespace orvelle::services

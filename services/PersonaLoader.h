#pragma once

#include "services/ControlPlaneTransport.h"
#include "services/PersonaClient.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <optional>

namespace orvelle::services {

// Reads the persona once (or again on reload) and keeps the outcome as a phase with a sentence for a failure.
class PersonaLoader : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { loaded, failed, idle, loading };
        Kind kind = Kind::idle;
        std::optional<Persona> persona;  // loaded
        QString message;                 // failed

        static Phase loaded(Persona p) { return {Kind::loaded, std::move(p), {}}; }
        static Phase failed(QString m) { return {Kind::failed, std::nullopt, std::move(m)}; }
        static Phase idle() { return {}; }
        static Phase loading() { return {Kind::loading, std::nullopt, {}}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    explicit PersonaLoader(ControlPlaneTransport transport, QObject* parent = nullptr);

    const Phase& phase() const { return phase_; }
    void setPhase(Phase phase);
    const PersonaClient& client() const { return client_; }

    // Reads only when nothing was asked yet.
    void load();
    // Reads again, whatever the phase.
    void reload();

    static QString failureText(const ControlPlaneFailure& failure);

signals:
    void phaseChanged();

private:
    Phase phase_;
    PersonaClient client_;
};

}  // namespace orvelle::services

#pragma once

#include "core/TranscriptionTypes.h"

#include <QString>

#include <expected>
#include <optional>

namespace orvelle::services {

// The failure of a control-plane call, with the sentence a person is shown for it.
class ControlPlaneFailure {
public:
    enum class Kind { transport, unknownTool, conflict, unavailable, refused, unexpectedStatus, malformedResponse };

    static ControlPlaneFailure transport(TransportError e) { return ControlPlaneFailure(Kind::transport, std::move(e)); }
    static ControlPlaneFailure unknownTool(QString m) { return ControlPlaneFailure(Kind::unknownTool, std::move(m)); }
    static ControlPlaneFailure conflict(QString m) { return ControlPlaneFailure(Kind::conflict, std::move(m)); }
    static ControlPlaneFailure unavailable(QString m) { return ControlPlaneFailure(Kind::unavailable, std::move(m)); }
    // `status` is kept only for a 403, so the error log names what the service said rather than 404/410.
    static ControlPlaneFailure refused(QString m, int status = 0) {
        ControlPlaneFailure f(Kind::refused, std::move(m));
        f.status_ = status;
        return f;
    }
    static ControlPlaneFailure unexpectedStatus(int status);
    static ControlPlaneFailure malformedResponse() { return ControlPlaneFailure(Kind::malformedResponse, QString()); }

    Kind kind() const { return kind_; }
    // The transport error of a `transport` failure.
    const std::optional<TransportError>& transportError() const { return transport_; }
    bool isTransport(TransportError::Kind k) const { return transport_ && transport_->kind() == k; }
    // The service's text of unknownTool, conflict, unavailable and refused.
    const QString& message() const { return message_; }
    int status() const { return status_; }

    // The sentence for a person.
    QString errorDescription() const;
    // The case and its payload, for logs: transport(serverError("…")), unexpectedStatus(500).
    QString debugDescription() const;

    friend bool operator==(const ControlPlaneFailure&, const ControlPlaneFailure&) = default;

private:
    ControlPlaneFailure(Kind k, TransportError e) : kind_(k), transport_(std::move(e)) {}
    ControlPlaneFailure(Kind k, QString m) : kind_(k), message_(std::move(m)) {}
    Kind kind_;
    std::optional<TransportError> transport_;
    QString message_;
    int status_ = 0;
};

template <typename T>
using ControlPlaneResult = std::expected<T, ControlPlaneFailure>;
// Success without a value.
struct Done {
    friend bool operator==(Done, Done) { return true; }
};

// A service message that shows nothing once trimmed counts as no message.
bool isBlank(const QString& message);

}  // namespace orvelle::services

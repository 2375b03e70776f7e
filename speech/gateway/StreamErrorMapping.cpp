/*
 * Flattens a service error into a TransportError by visiting the variant: the stream's own
 * failures have their own overloads, and the rest go to the control plane's mapping. The cancelled
 * flag affects only that shared path.
 */
#include "speech/gateway/StreamErrorMapping.h"

namespace orvelle::speech::StreamErrorMapping {

namespace {
struct Visitor {
    bool taskCancelled;
    TransportError operator()(const StreamUpgradeFailure& f) const {
        // The status picks the result: 401 comes back as tokenExpired, 502 as a server error
        // naming the number.
        return services::TransportErrorMapping::unexpectedStatusMessage(f.statusCode, std::nullopt);
    }
    TransportError operator()(const StreamErrorFrame& f) const { return f.transportError(); }
    TransportError operator()(StreamSessionError) const { return TransportError::connectionFailed(); }
    TransportError operator()(const StreamProtocolError&) const {
        return TransportError::serverError(services::TransportErrorMapping::unreadableResponse);
    }
    // The errors the stream shares with the control plane.
    TransportError operator()(const auto& other) const {
        // For an exact match a plain overload wins over this template, so only the alternatives
        // without one arrive here.
        return services::TransportErrorMapping::map(services::RequestError{other}, taskCancelled);
    }
};
}  // namespace

TransportError map(const ServiceError& error, bool taskCancelled) { return std::visit(Visitor{taskCancelled}, error); }

}  // namespace orvelle::speech::StreamErrorMapping

/*
 * Translates a received error frame into the shared transport failure: the code's kind picks the
 * error, and the frame's message travels along only for rate limiting, bad requests and internal
 * errors.
 */
#include "speech/gateway/StreamErrorFrame.h"

namespace orvelle::speech {

TransportError StreamErrorFrame::transportError() const {
    using K = StreamErrorCode::Kind;
    switch (code.kind()) {
    case K::authFailed: return TransportError::tokenExpired();
    case K::rateLimited: return TransportError::rateLimited(message);
    case K::sttLost: return TransportError::speechServiceLost();
    case K::overloaded: return TransportError::overloaded();
    case K::badRequest: return TransportError::badRequest(message);
    case K::serverDraining: return TransportError::serverDraining();
    case K::internalError: return TransportError::serverError(message);
    // With no default label, the compiler can warn when a new kind is not handled here.
    case K::unknown: break;
    }
    return TransportError::serverError(code.rawValue());
}

}  // namespace orvelle::speech

#pragma once

#include <optional>

namespace orvelle::speech {

// The WebSocket close codes the client may use; the application only ever closes with goingAway.
enum class StreamCloseCode { goingAway = 1001, protocolError = 1002, messageTooBig = 1009, internalError = 1011 };

inline std::optional<StreamCloseCode> streamCloseCodeFrom(int raw) {
    switch (raw) {
    case 1001: case 1002: case 1009: case 1011: return static_cast<StreamCloseCode>(raw);
    default: return std::nullopt;
    }
}

}  // namespace orvelle::speech

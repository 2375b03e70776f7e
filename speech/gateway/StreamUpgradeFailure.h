#pragma once

namespace orvelle::speech {

// The gateway answered the WebSocket upgrade with an HTTP response instead of a working socket.
struct StreamUpgradeFailure {
    int statusCode = 0;

    // Worth reconnecting for: throttling and passing server trouble.
    bool isTransient() const {
        return statusCode == 429 || statusCode == 500 || statusCode == 502 || statusCode == 503 || statusCode == 504;
    }
    friend bool operator==(const StreamUpgradeFailure&, const StreamUpgradeFailure&) = default;
};

}  // namespace orvelle::speech

#pragma once

namespace orvelle::speech {

// The stream session has no open connection to send on.
enum class StreamSessionError { notConnected };

}  // namespace orvelle::speech

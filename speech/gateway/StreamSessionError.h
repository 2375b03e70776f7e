#pragma once

namespace orvelle {

// The stream session has no open connection to send on.
enum class StreamSessionError { notConnected };

}  // namespace orvelle

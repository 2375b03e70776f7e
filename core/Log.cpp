/*
 * Keeps one atomic, process-wide flag that starts on only if the environment variable reads as 1.
 */
#include "core/Log.h"

#include <atomic>

namespace orvelle {

namespace {
std::atomic<bool> privateLogging{qEnvironmentVariableIntValue("ORVELLE_LOG_PRIVATE") == 1};
}

bool privateLoggingEnabled() { return privateLogging.load(); }
void setPrivateLoggingEnabled(bool enabled) { privateLogging.store(enabled); }

}  // namespace orvelle

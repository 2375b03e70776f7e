#include "core/Log.h"

#include <atomic>

namespace orvelle {

ORV_DEFINE_LOG(dictation, "OrvelleMac.dictation")
ORV_DEFINE_LOG(hotkey, "OrvelleMac.hotkey")
ORV_DEFINE_LOG(notch, "OrvelleMac.notch")
ORV_DEFINE_LOG(selection, "OrvelleMac.selection")
ORV_DEFINE_LOG(insert, "OrvelleMac.insert")
ORV_DEFINE_LOG(replace, "OrvelleMac.replace")
ORV_DEFINE_LOG(history, "OrvelleMac.history")
ORV_DEFINE_LOG(updates, "OrvelleMac.updates")
ORV_DEFINE_LOG(translation, "OrvelleMac.translation")
ORV_DEFINE_LOG(attribution, "OrvelleMac.attribution")

namespace {
std::atomic<bool> privateLogging{qEnvironmentVariableIntValue("ORVELLE_LOG_PRIVATE") == 1};
}

bool privateLoggingEnabled() { return privateLogging.load(); }
void setPrivateLoggingEnabled(bool enabled) { privateLogging.store(enabled); }

}  // namespace orvelle

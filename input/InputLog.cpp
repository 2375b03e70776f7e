/*
 * Defines the four logs declared in the header, one definition per name.
 */
#include "input/InputLog.h"

namespace orvelle::input {

ORV_DEFINE_LOG(hotkey, "OrvelleMac.hotkey")
ORV_DEFINE_LOG(selection, "OrvelleMac.selection")
ORV_DEFINE_LOG(insert, "OrvelleMac.insert")
ORV_DEFINE_LOG(replace, "OrvelleMac.replace")

}  // namespace orvelle::input

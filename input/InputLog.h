#pragma once

#include "core/Log.h"

namespace orvelle {

// The shortcut, the selection and the text put into other applications' fields.
ORV_DECLARE_LOG(hotkey);
ORV_DECLARE_LOG(selection);
ORV_DECLARE_LOG(insert);
ORV_DECLARE_LOG(replace);

}  // namespace orvelle

using orvelle::orvLog_hotkey;
using orvelle::orvLog_selection;
using orvelle::orvLog_insert;
using orvelle::orvLog_replace;

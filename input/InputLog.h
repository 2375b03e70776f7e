#pragma once

#include "core/Log.h"

namespace orvelle::input {

// The shortcut, the selection and the text put into other applications' fields.
ORV_DECLARE_LOG(hotkey);
ORV_DECLARE_LOG(selection);
ORV_DECLARE_LOG(insert);
ORV_DECLARE_LOG(replace);

}  // namespace orvelle::input

using orvelle::input::orvLog_hotkey;
using orvelle::input::orvLog_selection;
using orvelle::input::orvLog_insert;
using orvelle::input::orvLog_replace;

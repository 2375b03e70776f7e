#pragma once

#include "core/Log.h"

namespace orvelle {

// "OrvelleMac.translation", as the selection translation writes it.
ORV_DECLARE_LOG(selectionTranslation);

}  // namespace orvelle

using orvelle::orvLog_selectionTranslation;

#pragma once

#include "core/Log.h"

namespace orvelle::settingsmodels {

// "OrvelleMac.translation", as the selection translation writes it.
ORV_DECLARE_LOG(selectionTranslation);

}  // namespace orvelle::settingsmodels

using orvelle::settingsmodels::orvLog_selectionTranslation;

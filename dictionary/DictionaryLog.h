#pragma once

#include "core/Log.h"

namespace orvelle {
ORV_DECLARE_LOG(dictionary);  // "OrvelleMac.dictionary"
}

/*
 * Declares the dictionary log category for sources that write to it.
 */
#pragma once

#include "core/Log.h"

namespace orvelle::dictionary {
ORV_DECLARE_LOG(dictionary);  // "OrvelleMac.dictionary"
}

/*
 * Declares the application's log categories for the sources that use them.
 */
#pragma once

#include "core/Log.h"

ORV_DECLARE_LOG(appStrip)
ORV_DECLARE_LOG(appNetwork)
ORV_DECLARE_LOG(appHistory)

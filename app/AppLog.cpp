/*
 * Defines the application's log categories and gives each its name.
 */
#include "app/AppLog.h"

ORV_DEFINE_LOG(appStrip, "OrvelleMac.strip")
ORV_DEFINE_LOG(appNetwork, "Orvelle.network")
ORV_DEFINE_LOG(appHistory, "OrvelleMac.history")

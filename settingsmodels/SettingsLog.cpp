/*
 * Defines the log category declared in the header, once for the program.
 */
#include "settingsmodels/SettingsLog.h"

namespace orvelle::settingsmodels {

ORV_DEFINE_LOG(selectionTranslation, "OrvelleMac.translation")

}  // namespace orvelle::settingsmodels

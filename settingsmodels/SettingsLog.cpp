#include "settingsmodels/SettingsLog.h"

namespace orvelle {

ORV_DEFINE_LOG(selectionTranslation, "OrvelleMac.translation")

}  // namespace orvelle

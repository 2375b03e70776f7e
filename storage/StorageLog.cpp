/*
 * Defines the log categories that the header declares, so each category string is bound once
 * however many sources include that header.
 */
#include "storage/StorageLog.h"

namespace orvelle::storage {
ORV_DEFINE_LOG(historyStore, "VoicePersistence.history")
ORV_DEFINE_LOG(historySealing, "VoicePersistence.history.sealing")
ORV_DEFINE_LOG(historyLocation, "VoicePersistence.history.location")
ORV_DEFINE_LOG(historyList, "VoicePersistence.history.list")
ORV_DEFINE_LOG(historySync, "VoicePersistence.history.sync")
ORV_DEFINE_LOG(secureStore, "VoicePersistence.SecureStore")
ORV_DEFINE_LOG(history, "OrvelleMac.history")
}  // namespace orvelle::storage

#pragma once

#include "core/Log.h"

// Log categories of the local stores and history.
namespace orvelle::storage {
ORV_DECLARE_LOG(historyStore);     // VoicePersistence.history
ORV_DECLARE_LOG(historySealing);   // VoicePersistence.history.sealing
ORV_DECLARE_LOG(historyLocation);  // VoicePersistence.history.location
ORV_DECLARE_LOG(historyList);      // VoicePersistence.history.list
ORV_DECLARE_LOG(historySync);      // VoicePersistence.history.sync
ORV_DECLARE_LOG(secureStore);      // VoicePersistence.SecureStore
ORV_DECLARE_LOG(history);          // OrvelleMac.history
}  // namespace orvelle::storage

using orvelle::storage::orvLog_historyStore;
using orvelle::storage::orvLog_historySealing;
using orvelle::storage::orvLog_historyLocation;
using orvelle::storage::orvLog_historyList;
using orvelle::storage::orvLog_historySync;
using orvelle::storage::orvLog_secureStore;
using orvelle::storage::orvLog_history;

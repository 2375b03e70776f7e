#pragma once

#include "platform/CloudTypes.h"
#include "storage/HistoryRecord.h"

namespace orvelle::storage::HistoryCloudRecord {

using platform::cloud::CloudRecord;
using platform::cloud::RecordID;
using platform::cloud::ZoneID;

inline QString recordType() { return QStringLiteral("HistoryEntry"); }
// "history-" + the same 16 digits that name the user's history file.
ZoneID zoneID(const QString& userID);
RecordID recordID(const QUuid& id, const ZoneID& zone);
CloudRecord makeRecord(const HistoryRecord& record, const ZoneID& zone);
// Writes the seven encrypted values; an absent optional field clears its key.
void fill(CloudRecord& cloud, const HistoryRecord& record);
// Nothing when the record is not a readable history entry.
std::optional<HistoryRecord> historyRecord(const CloudRecord& cloud, const QString& userID);

}  // namespace orvelle::storage::HistoryCloudRecord

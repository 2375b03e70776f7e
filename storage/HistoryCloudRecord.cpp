/*
 * Translates history records to cloud records and back. Writing puts the record's ID into the
 * record name and seven fields into values, and the user ID appears just as a digest in the zone
 * name. Reading therefore takes the user ID from its caller, refuses a record without a usable
 * type, ID, response or timestamp, and tolerates gaps in the rest.
 */
#include "storage/HistoryCloudRecord.h"

#include "storage/HistoryLocation.h"

namespace orvelle::storage::HistoryCloudRecord {

using platform::cloud::CloudDate;
using platform::cloud::CloudValue;

ZoneID zoneID(const QString& userID) { return {QStringLiteral("history-") + HistoryLocation::digestPrefix(userID)}; }

RecordID recordID(const QUuid& id, const ZoneID& zone) { return {uuidText(id), zone}; }

CloudRecord makeRecord(const HistoryRecord& record, const ZoneID& zone) {
    CloudRecord cloud;
    cloud.recordType = recordType();
    cloud.recordID = recordID(record.id, zone);
    // Shares fill with updates of an existing cloud record, so both write the same set of fields.
    fill(cloud, record);
    return cloud;
}

void fill(CloudRecord& cloud, const HistoryRecord& r) {
    // Both helpers pass an absent value on as nothing instead of an empty string, so a field
    // removed locally is also cleared in a reused record.
    auto text = [](const std::optional<QString>& s) { return s ? std::optional<CloudValue>(*s) : std::nullopt; };
    auto code = [](const std::optional<LanguageTag>& l) { return l ? std::optional<CloudValue>(l->rawValue) : std::nullopt; };
    cloud.setValue(QStringLiteral("response"), r.response);
    cloud.setValue(QStringLiteral("timestamp"), CloudDate{r.timestamp});
    cloud.setValue(QStringLiteral("kind"), toString(r.kind));
    cloud.setValue(QStringLiteral("application"), text(r.application));
    cloud.setValue(QStringLiteral("translatedTo"), code(r.translatedTo));
    cloud.setValue(QStringLiteral("original"), text(r.original));
    cloud.setValue(QStringLiteral("language"), code(r.language));
}

std::optional<HistoryRecord> historyRecord(const CloudRecord& cloud, const QString& userID) {
    if (cloud.recordType != recordType()) return std::nullopt;
    auto id = parseUuid(cloud.recordID.recordName);
    if (!id) return std::nullopt;
    // A value of another type counts as absent: get_if gives null for it, just as a missing key
    // does.
    auto string = [&](const char* key) -> std::optional<QString> {
        const CloudValue* v = cloud.value(QString::fromLatin1(key));
        if (const QString* s = v ? std::get_if<QString>(v) : nullptr) return *s;
        return std::nullopt;
    };
    auto response = string("response");
    if (!response) return std::nullopt;
    const CloudValue* ts = cloud.value(QStringLiteral("timestamp"));
    const CloudDate* date = ts ? std::get_if<CloudDate>(ts) : nullptr;
    if (!date) return std::nullopt;
    // An absent optional never equals a string, so a missing or unknown kind becomes dictation
    // instead of losing the record.
    const auto kind = string("kind") == QStringLiteral("optimised") ? HistoryRecord::Kind::optimised
                                                                    : HistoryRecord::Kind::dictation;
    auto tag = [&](const char* key) -> std::optional<LanguageTag> {
        if (auto s = string(key)) return LanguageTag(*s);
        return std::nullopt;
    };
    return HistoryRecord(*id, userID, date->secondsSinceReferenceDate, string("application"), *response, kind,
                         tag("translatedTo"), string("original"), tag("language"));
}

}  // namespace orvelle::storage::HistoryCloudRecord

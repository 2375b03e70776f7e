#pragma once

#include <QString>

#include <map>
#include <optional>
#include <variant>
#include <vector>

// The private cloud database as the history synchronisation uses it: one private zone per user,
// records whose values are all encrypted, change tokens, conflicts, and zone deletion.
namespace orvelle::platform::cloud {

enum class AccountStatus { couldNotDetermine = 0, available = 1, restricted = 2, noAccount = 3, temporarilyUnavailable = 4 };

struct ZoneID {
    QString zoneName;
    QString ownerName = QStringLiteral("__defaultOwner__");
    bool operator==(const ZoneID&) const = default;
    bool operator<(const ZoneID& o) const {
        return zoneName != o.zoneName ? zoneName < o.zoneName : ownerName < o.ownerName;
    }
};

struct RecordID {
    QString recordName;
    ZoneID zoneID;
    bool operator==(const RecordID&) const = default;
    bool operator<(const RecordID& o) const {
        return zoneID == o.zoneID ? recordName < o.recordName : zoneID < o.zoneID;
    }
};

// A date value, kept as seconds since 1 January 2001 00:00 UTC: the coding of the dates stored in it,
// so that a date comes back bit for bit (a shift to 1970 and back in doubles drops low bits).
struct CloudDate {
    double secondsSinceReferenceDate = 0;
    bool operator==(const CloudDate&) const = default;
};
using CloudValue = std::variant<QString, CloudDate, double>;

struct CloudRecord {
    QString recordType;
    RecordID recordID;
    // Every value of a record is an encrypted value: nothing of it is stored in the clear.
    std::map<QString, CloudValue> encryptedValues;
    // Server metadata: the version this record was fetched at; none for a record made locally.
    std::optional<QString> changeTag;

    void setValue(const QString& key, std::optional<CloudValue> value) {
        if (value) encryptedValues[key] = std::move(*value);
        else encryptedValues.erase(key);
    }
    const CloudValue* value(const QString& key) const {
        auto it = encryptedValues.find(key);
        return it == encryptedValues.end() ? nullptr : &it->second;
    }
    bool operator==(const CloudRecord&) const = default;
};

struct CloudError {
    enum class Code {
        internalError = 1,
        networkUnavailable = 3,
        networkFailure = 4,
        serviceUnavailable = 6,
        requestRateLimited = 7,
        notAuthenticated = 9,
        unknownItem = 11,
        serverRecordChanged = 14,
        operationCancelled = 20,
        zoneBusy = 23,
        quotaExceeded = 25,
        zoneNotFound = 26,
        userDeletedZone = 28,
    };
    Code code = Code::internalError;
    QString description;
    std::optional<CloudRecord> serverRecord;  // serverRecordChanged: the server's version
    bool operator==(const CloudError&) const = default;
    long numericCode() const { return long(code); }
    // Failures the engine retries by itself: the change stays queued.
    bool isTransient() const {
        switch (code) {
        case Code::networkUnavailable:
        case Code::networkFailure:
        case Code::serviceUnavailable:
        case Code::requestRateLimited:
        case Code::notAuthenticated:
        case Code::operationCancelled:
        case Code::zoneBusy: return true;
        default: return false;
        }
    }
};

struct ZoneDeletion {
    enum class Reason { deleted, purged, encryptedDataReset };
    ZoneID zoneID;
    Reason reason = Reason::deleted;
    bool operator==(const ZoneDeletion&) const = default;
};

struct RecordDeletion {
    RecordID recordID;
    QString recordType;
    bool operator==(const RecordDeletion&) const = default;
};

}  // namespace orvelle::platform::cloud

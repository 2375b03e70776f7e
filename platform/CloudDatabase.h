#pragma once

#include "platform/CloudTypes.h"

#include <expected>

namespace orvelle::platform::cloud {

// The private database of one container. Calls are synchronous and may wait on outside input (the
// sync engine makes them on its worker, one at a time). `device` names the engine that makes a
// change, so that a fetch does not hand a device its own changes back.
class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    virtual std::expected<AccountStatus, CloudError> accountStatus() = 0;
    // The signed-in account's identity; empty when there is none.
    virtual QString accountID() = 0;
    // Whether the service can be reached from here at all (network).
    virtual bool isReachable() = 0;

    virtual std::optional<CloudError> saveZone(const ZoneID& zone, const QString& device) = 0;
    virtual std::optional<CloudError> deleteZone(const ZoneID& zone, const QString& device) = 0;
    // Saves a record; a record that exists on the server is replaced only when the change tags agree
    // (otherwise serverRecordChanged with the server's version). Answers the record as stored.
    virtual std::expected<CloudRecord, CloudError> saveRecord(const CloudRecord& record, const QString& device) = 0;
    virtual std::optional<CloudError> deleteRecord(const RecordID& id, const QString& device) = 0;

    struct Changes {
        std::vector<ZoneID> zoneModifications;
        std::vector<ZoneDeletion> zoneDeletions;
        std::vector<CloudRecord> modifications;
        std::vector<RecordDeletion> deletions;
        QString token;  // give it back to fetch what changed after
    };
    // How many of the database's entries the last fetch could not read (sealed under another key, or
    // damaged); they hold changes this device cannot see.
    virtual int unreadableEntries() const { return 0; }
    // A local folder whose changes mean that other devices changed something (none: no such signal).
    virtual QString localFolder() const { return {}; }

    // What other devices (and the server) changed after `sinceToken` (empty: everything).
    virtual std::expected<Changes, CloudError> fetchChanges(const QString& sinceToken, const QString& device) = 0;
};

}  // namespace orvelle::platform::cloud

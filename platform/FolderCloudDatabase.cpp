#include "platform/FolderCloudDatabase.h"

#include "core/ObjectReader.h"
#include "platform/Crypto.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace orvelle::platform::cloud {

namespace {

QString journalPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("journal")); }
QString accountPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("account.json")); }

// Holds the folder's lock file for one operation, shared with every other instance and process.
class FolderLock {
public:
    explicit FolderLock(const QString& folder) {
        (void)createFolders(folder);
        fd_ = ::open(QFile::encodeName(QDir(folder).filePath(QStringLiteral(".lock"))).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

CloudError error(CloudError::Code code, const QString& description) { return {code, description, std::nullopt}; }

// A date is written as the seconds since 2001 it holds ("r"); journals of earlier builds hold seconds
// since 1970 ("d").
constexpr double kReferenceDateSince1970 = 978307200.0;

QJsonObject valueToJson(const CloudValue& v) {
    QJsonObject o;
    if (auto* s = std::get_if<QString>(&v)) o.insert(QStringLiteral("s"), *s);
    else if (auto* d = std::get_if<CloudDate>(&v)) o.insert(QStringLiteral("r"), d->secondsSinceReferenceDate);
    else o.insert(QStringLiteral("n"), std::get<double>(v));
    return o;
}

// Nothing when the value is none of ours (a value of a later build, say): the record then lacks it.
std::optional<CloudValue> valueFromJson(const QJsonObject& object) {
    json::ObjectReader o(object);
    std::optional<CloudValue> value;
    if (auto s = o.optString(QStringLiteral("s"))) value = *s;
    else if (auto r = o.optNumber(QStringLiteral("r"))) value = CloudDate{*r};
    else if (auto d = o.optNumber(QStringLiteral("d"))) value = CloudDate{*d - kReferenceDateSince1970};
    else if (auto n = o.optNumber(QStringLiteral("n"))) value = *n;
    if (!o.ok()) return std::nullopt;
    return value;
}

}  // namespace

struct FolderCloudDatabase::Entry {
    QString op;  // saveZone, deleteZone, purgeZone, resetZone, saveRecord, deleteRecord
    QString device;
    ZoneID zone;
    CloudRecord record;  // saveRecord: the record; deleteRecord: its id (and type)
};

struct FolderCloudDatabase::Server {
    std::set<ZoneID> zones;
    std::map<RecordID, CloudRecord> records;
    std::vector<std::pair<qint64, Entry>> entries;  // with their sequence numbers
    qint64 lastSeq = 0;

    void apply(qint64 seq, const Entry& e) {
        if (e.op == u"saveZone") {
            zones.insert(e.zone);
        } else if (e.op == u"deleteZone" || e.op == u"purgeZone" || e.op == u"resetZone") {
            zones.erase(e.zone);
            std::erase_if(records, [&](const auto& kv) { return kv.first.zoneID == e.zone; });
        } else if (e.op == u"saveRecord") {
            CloudRecord r = e.record;
            r.changeTag = QString::number(seq);
            records[r.recordID] = std::move(r);
        } else if (e.op == u"deleteRecord") {
            records.erase(e.record.recordID);
        }
        entries.emplace_back(seq, e);
        lastSeq = seq;
    }
};

FolderCloudDatabase::FolderCloudDatabase(QString folder, QByteArray key) : folder_(std::move(folder)), key_(std::move(key)) {}

std::expected<FolderCloudDatabase::Server, CloudError> FolderCloudDatabase::replay() const {
    Server server;
    auto bytes = readWholeFile(journalPath(folder_));
    if (!bytes) {
        if (bytes.error().kind == FileError::Kind::notFound) return server;
        return std::unexpected(error(CloudError::Code::serviceUnavailable, bytes.error().description));
    }
    qint64 seq = 0;
    for (const QByteArray& line : bytes->split('\n')) {
        if (line.isEmpty()) continue;
        ++seq;
        // A torn or foreign line is skipped: it never held a change anyone was told about.
        auto plain = crypto::aesGcmOpen(key_, QByteArray::fromBase64(line));
        if (!plain) continue;
        const QJsonObject o = QJsonDocument::fromJson(*plain).object();
        Entry e;
        e.op = o.value(QLatin1StringView("op")).toString();
        e.device = o.value(QLatin1StringView("device")).toString();
        e.zone = {o.value(QLatin1StringView("zone")).toString(), o.value(QLatin1StringView("owner")).toString()};
        e.record.recordID = {o.value(QLatin1StringView("name")).toString(), e.zone};
        e.record.recordType = o.value(QLatin1StringView("type")).toString();
        const QJsonObject values = o.value(QLatin1StringView("values")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it)
            if (auto v = valueFromJson(it.value().toObject())) e.record.encryptedValues[it.key()] = *v;
        server.apply(seq, e);
    }
    return server;
}

std::optional<CloudError> FolderCloudDatabase::append(const Entry& e) {
    QJsonObject o;
    o.insert(QStringLiteral("op"), e.op);
    o.insert(QStringLiteral("device"), e.device);
    o.insert(QStringLiteral("zone"), e.zone.zoneName);
    o.insert(QStringLiteral("owner"), e.zone.ownerName);
    if (e.op == u"saveRecord" || e.op == u"deleteRecord") {
        o.insert(QStringLiteral("name"), e.record.recordID.recordName);
        o.insert(QStringLiteral("type"), e.record.recordType);
        QJsonObject values;
        for (const auto& [k, v] : e.record.encryptedValues) values.insert(k, valueToJson(v));
        o.insert(QStringLiteral("values"), values);
    }
    auto sealed = crypto::aesGcmSeal(key_, QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!sealed) return error(CloudError::Code::internalError, sealed.error().description);
    QFile journal(journalPath(folder_));
    if (!journal.open(QIODevice::Append | QIODevice::WriteOnly)) return error(CloudError::Code::serviceUnavailable, journal.errorString());
    journal.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray line = sealed->toBase64() + '\n';
    if (journal.write(line) != line.size() || !journal.flush() || ::fsync(journal.handle()) != 0)
        return error(CloudError::Code::serviceUnavailable, journal.errorString());
    return std::nullopt;
}

QJsonObject FolderCloudDatabase::accountFile() const {
    auto bytes = readWholeFile(accountPath(folder_));
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

void FolderCloudDatabase::writeAccountFile(const QJsonObject& o) {
    FolderLock lock(folder_);
    (void)writeFileAtomically(accountPath(folder_), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<CloudError> FolderCloudDatabase::takeInjectedFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(nextChangeFailure_, std::nullopt);
}

std::expected<AccountStatus, CloudError> FolderCloudDatabase::accountStatus() {
    {
        std::lock_guard lock(mutex_);
        if (accountFailure_) return std::unexpected(*accountFailure_);
    }
    const QJsonObject o = accountFile();
    return AccountStatus(o.value(QLatin1StringView("status")).toInt(int(AccountStatus::available)));
}

QString FolderCloudDatabase::accountID() {
    const QJsonObject o = accountFile();
    if (o.value(QLatin1StringView("status")).toInt(int(AccountStatus::available)) != int(AccountStatus::available)) return {};
    return o.value(QLatin1StringView("account")).toString(QStringLiteral("local"));
}

bool FolderCloudDatabase::isReachable() {
    std::lock_guard lock(mutex_);
    return reachable_;
}

void FolderCloudDatabase::setAccount(AccountStatus status, const QString& accountID) {
    QJsonObject o = accountFile();
    o.insert(QStringLiteral("status"), int(status));
    o.insert(QStringLiteral("account"), accountID);
    writeAccountFile(o);
}

void FolderCloudDatabase::setRecordQuota(int records) {
    QJsonObject o = accountFile();
    o.insert(QStringLiteral("quota"), records);
    writeAccountFile(o);
}

void FolderCloudDatabase::setReachable(bool reachable) {
    std::lock_guard lock(mutex_);
    reachable_ = reachable;
}

void FolderCloudDatabase::failAccountStatus(std::optional<CloudError> e) {
    std::lock_guard lock(mutex_);
    accountFailure_ = std::move(e);
}

void FolderCloudDatabase::failNextChange(std::optional<CloudError> e) {
    std::lock_guard lock(mutex_);
    nextChangeFailure_ = std::move(e);
}

void FolderCloudDatabase::removeZoneOnServer(const ZoneID& zone, ZoneDeletion::Reason reason) {
    FolderLock lock(folder_);
    Entry e;
    e.op = reason == ZoneDeletion::Reason::deleted  ? QStringLiteral("deleteZone")
           : reason == ZoneDeletion::Reason::purged ? QStringLiteral("purgeZone")
                                                    : QStringLiteral("resetZone");
    e.device = QStringLiteral("server");
    e.zone = zone;
    (void)append(e);
}

std::optional<CloudError> FolderCloudDatabase::saveZone(const ZoneID& zone, const QString& device) {
    if (auto f = takeInjectedFailure()) return f;
    FolderLock lock(folder_);
    auto server = replay();
    if (!server) return server.error();
    if (server->zones.contains(zone)) return std::nullopt;
    return append({QStringLiteral("saveZone"), device, zone, {}});
}

std::optional<CloudError> FolderCloudDatabase::deleteZone(const ZoneID& zone, const QString& device) {
    if (auto f = takeInjectedFailure()) return f;
    FolderLock lock(folder_);
    auto server = replay();
    if (!server) return server.error();
    if (!server->zones.contains(zone)) return std::nullopt;
    return append({QStringLiteral("deleteZone"), device, zone, {}});
}

std::expected<CloudRecord, CloudError> FolderCloudDatabase::saveRecord(const CloudRecord& record, const QString& device) {
    if (auto f = takeInjectedFailure()) return std::unexpected(*f);
    FolderLock lock(folder_);
    auto server = replay();
    if (!server) return std::unexpected(server.error());
    if (!server->zones.contains(record.recordID.zoneID))
        return std::unexpected(error(CloudError::Code::zoneNotFound, QStringLiteral("Zone not found")));
    auto existing = server->records.find(record.recordID);
    if (existing != server->records.end()) {
        if (record.changeTag != existing->second.changeTag)
            return std::unexpected(CloudError{CloudError::Code::serverRecordChanged,
                                              QStringLiteral("Server record changed"), existing->second});
    } else {
        if (record.changeTag)
            return std::unexpected(error(CloudError::Code::unknownItem, QStringLiteral("Record not found")));
        const int quota = accountFile().value(QLatin1StringView("quota")).toInt(-1);
        if (quota >= 0 && int(server->records.size()) >= quota)
            return std::unexpected(error(CloudError::Code::quotaExceeded, QStringLiteral("Quota exceeded")));
    }
    if (auto f = append({QStringLiteral("saveRecord"), device, record.recordID.zoneID, record})) return std::unexpected(*f);
    CloudRecord stored = record;
    stored.changeTag = QString::number(server->lastSeq + 1);
    return stored;
}

std::optional<CloudError> FolderCloudDatabase::deleteRecord(const RecordID& id, const QString& device) {
    if (auto f = takeInjectedFailure()) return f;
    FolderLock lock(folder_);
    auto server = replay();
    if (!server) return server.error();
    if (!server->zones.contains(id.zoneID)) return error(CloudError::Code::zoneNotFound, QStringLiteral("Zone not found"));
    if (!server->records.contains(id)) return error(CloudError::Code::unknownItem, QStringLiteral("Record not found"));
    Entry e{QStringLiteral("deleteRecord"), device, id.zoneID, {}};
    e.record.recordID = id;
    return append(e);
}

std::expected<CloudDatabase::Changes, CloudError> FolderCloudDatabase::fetchChanges(const QString& sinceToken,
                                                                                     const QString& device) {
    if (!isReachable()) return std::unexpected(error(CloudError::Code::networkUnavailable, QStringLiteral("Network unavailable")));
    FolderLock lock(folder_);
    auto server = replay();
    if (!server) return std::unexpected(server.error());
    const qint64 since = sinceToken.toLongLong();
    Changes out;
    // The last change of each record wins; a zone deletion drops what came before it in that zone.
    std::map<RecordID, bool> latest;  // true: saved, false: deleted
    std::map<RecordID, QString> types;
    for (const auto& [seq, e] : server->entries) {
        if (seq <= since || e.device == device) continue;
        if (e.op == u"saveZone") {
            out.zoneModifications.push_back(e.zone);
        } else if (e.op == u"saveRecord" || e.op == u"deleteRecord") {
            latest[e.record.recordID] = e.op == u"saveRecord";
            types[e.record.recordID] = e.record.recordType;
        } else {
            std::erase_if(latest, [&](const auto& kv) { return kv.first.zoneID == e.zone; });
            const auto reason = e.op == u"deleteZone" ? ZoneDeletion::Reason::deleted
                                : e.op == u"purgeZone" ? ZoneDeletion::Reason::purged
                                                       : ZoneDeletion::Reason::encryptedDataReset;
            out.zoneDeletions.push_back({e.zone, reason});
        }
    }
    for (const auto& [id, saved] : latest) {
        auto current = server->records.find(id);
        if (saved && current != server->records.end()) out.modifications.push_back(current->second);
        else if (!saved) out.deletions.push_back({id, types[id]});
    }
    out.token = QString::number(server->lastSeq);
    return out;
}

}  // namespace orvelle::platform::cloud

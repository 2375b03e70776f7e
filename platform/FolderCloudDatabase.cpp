/*
 * Stores zones, records and their history as a journal in which a change is one sealed,
 * base64-encoded line, and keeps no running state between calls. An operation takes the folder
 * lock, has replay() rebuild the zones and records from the journal, checks the request against
 * them, and has append() add one line. The lock must span all of that, or another writer could
 * make the check stale. A line's position is its sequence number, and change tags and fetch tokens
 * are such numbers, so lines must not be removed or reordered. The account file is separate,
 * unsealed JSON that is rewritten whole. Reachability and injected failures belong to the instance
 * and sit behind its mutex.
 */
#include "platform/FolderCloudDatabase.h"

#include "core/ObjectReader.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace orvelle::platform::cloud {

namespace {

QString journalPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("journal")); }
QString accountPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("account.json")); }

// What this build reads of a folder: a journal of a few hundred thousand entries, an account file of a
// few bytes. Anything larger (or no regular file at all) is refused, never read whole into memory.
constexpr qint64 kMostJournalSize = qint64(512) << 20;
constexpr qint64 kMostAccountFileSize = 64 * 1024;

// Leaves the server record empty; saveRecord builds its conflict error by hand because that one
// carries a record.
CloudError cloudError(CloudError::Code code, const QString& description) { return {code, description, std::nullopt}; }

// The folder cannot be used at all (its lock, journal or account file): logged here, and answered as
// a failure the engine keeps the change queued for.
CloudError folderFailure(const char* what, const QString& why) {
    ORV_LOG_ERROR(cloudDatabase) << what << " — " << why;
    // `what` is read as Latin-1, so it should be a plain ASCII literal; `why` is already a QString
    // and may hold any text.
    return cloudError(CloudError::Code::serviceUnavailable, QString::fromLatin1(what) + QStringLiteral(" — ") + why);
}

// Holds the folder's lock file for one operation, shared with every other instance and process. An
// operation that cannot take it fails: going on unlocked could interleave two writers.
class FolderLock {
public:
    // A folder that is not there is never made: it may be an unplugged drive or a sync tool's folder
    // that comes back later, and one made here would stand in its way.
    explicit FolderLock(const QString& folder) {
        // O_CREAT makes the lock file but not its folder, so a missing folder ends in the failure
        // below. O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and
        // holding the lock on after us.
        fd_ = ::open(QFile::encodeName(QDir(folder).filePath(QStringLiteral(".lock"))).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            failure_ = folderFailure("cloud folder lock could not be opened", QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Waits until the present holder lets go. The lock belongs to this open() and not to the
        // process, so two instances in one process exclude each other too, and a thread that made
        // a second FolderLock on the same folder while holding one would wait for itself forever.
        while (::flock(fd_, LOCK_EX) != 0) {
            // A signal ended the wait without giving the lock, so ask again.
            if (errno == EINTR) continue;
            // The message is made from errno before close() can change it, and fd_ goes back to -1
            // so that the destructor does not close the same number twice.
            failure_ = folderFailure("cloud folder lock could not be taken", QString::fromLocal8Bit(std::strerror(errno)));
            ::close(std::exchange(fd_, -1));
            return;
        }
    }
    ~FolderLock() {
        // Closing the descriptor releases the lock. The file itself stays: if it were deleted, a
        // waiting process could lock the old file while a newcomer locks a fresh one.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor, giving up the lock while the other object still
    // counts on it.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The constructor reports trouble here instead of throwing, so it must be asked before
    // anything in the folder is touched.
    const std::optional<CloudError>& failure() const { return failure_; }

private:
    int fd_ = -1;
    std::optional<CloudError> failure_;
};

// A date is written as the seconds since 2001 it holds ("r"); journals of earlier builds hold seconds
// since 1970 ("d").
constexpr double kReferenceDateSince1970 = 978307200.0;

// Writes an object with one member whose name tells the type, so that a date and a plain number,
// both doubles, stay apart: 60 as a date is {"r":60}, as a number {"n":60}. A value that is
// neither string nor date must be a double, or std::get throws.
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
    // The first name found decides. An old "d" of 978307260 becomes 60 seconds since 2001.
    std::optional<CloudValue> value;
    if (auto s = o.optString(QStringLiteral("s"))) value = *s;
    else if (auto r = o.optNumber(QStringLiteral("r"))) value = CloudDate{*r};
    else if (auto d = o.optNumber(QStringLiteral("d"))) value = CloudDate{*d - kReferenceDateSince1970};
    else if (auto n = o.optNumber(QStringLiteral("n"))) value = *n;
    // Trouble the reader noted in any of the lookups above discards the value, even if one was
    // set.
    if (!o.ok()) return std::nullopt;
    return value;
}

}  // namespace

struct FolderCloudDatabase::Entry {
    QString op;  // saveZone, deleteZone, purgeZone, resetZone, saveRecord, deleteRecord
    // Who made the change. fetchChanges leaves out entries that carry the caller's own name.
    QString device;
    ZoneID zone;
    CloudRecord record;  // saveRecord: the record; deleteRecord: its id (and type)
};

// The state replay() arrives at, together with the entries that led there: operations check
// against zones and records, fetchChanges walks the entries. It is true only while the folder lock
// is held.
struct FolderCloudDatabase::Server {
    std::set<ZoneID> zones;
    std::map<RecordID, CloudRecord> records;
    // In ascending order, with gaps where replay() counted a line it could not read.
    std::vector<std::pair<qint64, Entry>> entries;  // with their sequence numbers
    qint64 lastSeq = 0;

    // Must be called in journal order, since later entries override earlier ones. Nothing is
    // checked here, not even that a record's zone exists: that was done under the lock before the
    // entry was appended.
    void apply(qint64 seq, const Entry& e) {
        if (e.op == u"saveZone") {
            zones.insert(e.zone);
        } else if (e.op == u"deleteZone" || e.op == u"purgeZone" || e.op == u"resetZone") {
            zones.erase(e.zone);
            // The records go with their zone, so a zone saved again under the same name starts
            // empty. The three operations act alike here and differ in the reason fetchChanges
            // gives.
            std::erase_if(records, [&](const auto& kv) { return kv.first.zoneID == e.zone; });
        } else if (e.op == u"saveRecord") {
            CloudRecord r = e.record;
            // The tag is the number of the entry that saved the record: saved by entry 3 and again
            // by entry 7, it goes from "3" to "7", and a device still holding "3" is refused by
            // saveRecord. The tag is set on a copy, so the entry kept below stays as it was read.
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

// Reads and opens the whole journal on each call, so its cost grows with the history. Callers hold
// the folder lock. Though const, it updates the count of unreadable entries.
std::expected<FolderCloudDatabase::Server, CloudError> FolderCloudDatabase::replay() const {
    Server server;
    auto bytes = readRegularFile(journalPath(folder_), kMostJournalSize);
    if (!bytes) {
        // No journal yet is an empty database, not a failure.
        if (bytes.error().kind == FileError::Kind::notFound) return server;
        return std::unexpected(folderFailure("cloud journal could not be read", bytes.error().description));
    }
    qint64 seq = 0;
    int unreadable = 0;
    for (const QByteArray& line : bytes->split('\n')) {
        // The newline that ends the last entry leaves an empty piece after the split; it takes no
        // number.
        if (line.isEmpty()) continue;
        // Counted before the line is opened, so a line has the same number for every device
        // whether or not it can read it. If the second of three lines does not open, the others
        // are still 1 and 3.
        ++seq;
        // A line sealed under another key, a torn or damaged one (or one of a shape this build does not
        // know) changes nothing here, and is counted: it may hold changes this device cannot see.
        auto plain = crypto::aesGcmOpen(key_, QByteArray::fromBase64(line));
        if (!plain) {
            ++unreadable;
            continue;
        }
        // Text that is not JSON gives an empty object here. Operation, device, zone and owner are
        // read as required; name, type and values are optional because append() leaves them out of
        // zone entries.
        json::ObjectReader o(QJsonDocument::fromJson(*plain).object());
        Entry e;
        e.op = o.string(QStringLiteral("op"));
        e.device = o.string(QStringLiteral("device"));
        e.zone = {o.string(QStringLiteral("zone")), o.string(QStringLiteral("owner"))};
        // The record's zone is the entry's own zone, so the two cannot disagree.
        e.record.recordID = {o.optString(QStringLiteral("name")).value_or(QString()), e.zone};
        e.record.recordType = o.optString(QStringLiteral("type")).value_or(QString());
        const QJsonObject values = o.optObject(QStringLiteral("values")).value_or(QJsonObject());
        if (!o.ok()) {
            ++unreadable;
            continue;
        }
        for (auto it = values.begin(); it != values.end(); ++it)
            if (auto v = valueFromJson(it.value().toObject())) e.record.encryptedValues[it.key()] = *v;
        server.apply(seq, e);
    }
    // Set once after the walk, so unreadableEntries() does not show a half-finished count to
    // another thread.
    unreadable_ = unreadable;
    return server;
}

// Stops at the first line the key opens. A journal that is missing or cannot be read answers
// false, the same as one with no such entry. Takes no lock.
bool FolderCloudDatabase::holdsEntriesSealedWith(const QString& folder, const QByteArray& key) {
    auto bytes = readRegularFile(journalPath(folder), kMostJournalSize);
    if (!bytes) return false;
    for (const QByteArray& line : bytes->split('\n'))
        if (!line.isEmpty() && crypto::aesGcmOpen(key, QByteArray::fromBase64(line))) return true;
    return false;
}

// QFileInfo gives size 0 for a file that does not exist, so a missing journal holds nothing.
bool FolderCloudDatabase::holdsEntries(const QString& folder) { return QFileInfo(journalPath(folder)).size() > 0; }

// The caller must hold the folder lock. Sealed bytes may contain a newline; base64 does not, which
// is what lets replay() split the journal into lines. A record's change tag is not written, as
// replay() derives it from the position.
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
    if (!sealed) return folderFailure("cloud journal entry could not be sealed", sealed.error().description);
    // Never written over what is not a regular file: a pipe would hold the write, a device swallow it.
    if (auto appended = appendToRegularFile(journalPath(folder_), sealed->toBase64() + '\n'); !appended)
        return folderFailure("cloud journal could not be written", appended.error().description);
    return std::nullopt;
}

// Takes no lock itself: saveRecord and changeAccount call it while holding one, and taking another
// would block them. A missing file, or a missing member in it, gives the defaults.
std::expected<FolderCloudDatabase::Account, CloudError> FolderCloudDatabase::account() const {
    auto bytes = readRegularFile(accountPath(folder_), kMostAccountFileSize);
    if (!bytes) {
        if (bytes.error().kind == FileError::Kind::notFound) return Account{};
        return std::unexpected(folderFailure("cloud account file could not be read", bytes.error().description));
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &parseError);
    json::ObjectReader o(doc.object());
    Account account;
    account.status = AccountStatus(o.optInteger(QStringLiteral("status")).value_or(int(AccountStatus::available)));
    account.id = o.optString(QStringLiteral("account")).value_or(QStringLiteral("local"));
    account.quota = int(o.optInteger(QStringLiteral("quota")).value_or(-1));
    // Broken JSON reads as an empty object, which the defaults above would turn into an available
    // account without a quota. It is refused here instead.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() || !o.ok())
        return std::unexpected(folderFailure("cloud account file is damaged", o.ok() ? parseError.errorString() : o.error()));
    return account;
}

// One lock covers both read and write, so setAccount and setRecordQuota cannot undo each other's
// members. `change` runs under that lock and must not start another operation on the folder. A
// damaged file makes the call fail and is not overwritten.
std::optional<CloudError> FolderCloudDatabase::changeAccount(const std::function<void(Account&)>& change) {
    FolderLock lock(folder_);
    if (lock.failure()) return lock.failure();
    auto current = account();
    if (!current) return current.error();
    change(*current);
    const QJsonObject o{{QStringLiteral("status"), int(current->status)},
                        {QStringLiteral("account"), current->id},
                        {QStringLiteral("quota"), current->quota}};
    if (auto written = writeFileAtomically(accountPath(folder_), QJsonDocument(o).toJson(QJsonDocument::Compact)); !written)
        return folderFailure("cloud account file could not be written", written.error().description);
    return std::nullopt;
}

// Hands the failure out once: of several threads asking, one gets it. The four zone and record
// changes ask before they take the lock, so an injected failure leaves the folder untouched.
std::optional<CloudError> FolderCloudDatabase::takeInjectedFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(nextChangeFailure_, std::nullopt);
}

// An injected account failure wins over the file and stays until it is cleared. The mutex is let
// go before the file is read.
std::expected<AccountStatus, CloudError> FolderCloudDatabase::accountStatus() {
    {
        std::lock_guard lock(mutex_);
        if (accountFailure_) return std::unexpected(*accountFailure_);
    }
    auto current = account();
    if (!current) return std::unexpected(current.error());
    return current->status;
}

// Empty when the account file cannot be read as well as when the account is not available; callers
// cannot tell these apart.
QString FolderCloudDatabase::accountID() {
    auto current = account();
    if (!current || current->status != AccountStatus::available) return {};
    return current->id;
}

bool FolderCloudDatabase::isReachable() {
    std::lock_guard lock(mutex_);
    return reachable_;
}

std::optional<CloudError> FolderCloudDatabase::setAccount(AccountStatus status, const QString& accountID) {
    return changeAccount([&](Account& a) {
        a.status = status;
        a.id = accountID;
    });
}

// A quota below the present number of records removes none of them; saveRecord then refuses new
// records but still accepts changes to existing ones.
std::optional<CloudError> FolderCloudDatabase::setRecordQuota(int records) {
    return changeAccount([&](Account& a) { a.quota = records; });
}

void FolderCloudDatabase::setReachable(bool reachable) {
    std::lock_guard lock(mutex_);
    reachable_ = reachable;
}

void FolderCloudDatabase::failAccountStatus(std::optional<CloudError> e) {
    std::lock_guard lock(mutex_);
    accountFailure_ = std::move(e);
}

// Replaces a failure still waiting; an empty value withdraws it.
void FolderCloudDatabase::failNextChange(std::optional<CloudError> e) {
    std::lock_guard lock(mutex_);
    nextChangeFailure_ = std::move(e);
}

// Appends without a replay, so the entry is written even if the zone does not exist. The device
// name "server" makes fetchChanges report it to all devices not called that themselves.
std::optional<CloudError> FolderCloudDatabase::removeZoneOnServer(const ZoneID& zone, ZoneDeletion::Reason reason) {
    FolderLock lock(folder_);
    if (lock.failure()) return lock.failure();
    Entry e;
    e.op = reason == ZoneDeletion::Reason::deleted  ? QStringLiteral("deleteZone")
           : reason == ZoneDeletion::Reason::purged ? QStringLiteral("purgeZone")
                                                    : QStringLiteral("resetZone");
    e.device = QStringLiteral("server");
    e.zone = zone;
    return append(e);
}

std::optional<CloudError> FolderCloudDatabase::saveZone(const ZoneID& zone, const QString& device) {
    if (auto f = takeInjectedFailure()) return f;
    FolderLock lock(folder_);
    if (lock.failure()) return lock.failure();
    auto server = replay();
    if (!server) return server.error();
    // Saving a zone that exists succeeds without a new line, so other devices are not told of it
    // again.
    if (server->zones.contains(zone)) return std::nullopt;
    return append({QStringLiteral("saveZone"), device, zone, {}});
}

std::optional<CloudError> FolderCloudDatabase::deleteZone(const ZoneID& zone, const QString& device) {
    if (auto f = takeInjectedFailure()) return f;
    FolderLock lock(folder_);
    if (lock.failure()) return lock.failure();
    auto server = replay();
    if (!server) return server.error();
    // Deleting a zone that is not there counts as done, unlike deleteRecord, which reports a
    // missing record.
    if (!server->zones.contains(zone)) return std::nullopt;
    return append({QStringLiteral("deleteZone"), device, zone, {}});
}

// Saves only if the caller knew the latest version. With "7" stored, a record tagged "7" passes,
// while one tagged "3" or untagged gets serverRecordChanged along with the stored record, from
// which the caller can merge.
std::expected<CloudRecord, CloudError> FolderCloudDatabase::saveRecord(const CloudRecord& record, const QString& device) {
    if (auto f = takeInjectedFailure()) return std::unexpected(*f);
    FolderLock lock(folder_);
    if (lock.failure()) return std::unexpected(*lock.failure());
    auto server = replay();
    if (!server) return std::unexpected(server.error());
    if (!server->zones.contains(record.recordID.zoneID))
        return std::unexpected(cloudError(CloudError::Code::zoneNotFound, QStringLiteral("Zone not found")));
    auto existing = server->records.find(record.recordID);
    if (existing != server->records.end()) {
        if (record.changeTag != existing->second.changeTag)
            return std::unexpected(CloudError{CloudError::Code::serverRecordChanged,
                                              QStringLiteral("Server record changed"), existing->second});
    } else {
        // A tag says the caller once saw this record on the server, so it has been removed since.
        // It is reported rather than quietly made anew.
        if (record.changeTag)
            return std::unexpected(cloudError(CloudError::Code::unknownItem, QStringLiteral("Record not found")));
        auto current = account();
        if (!current) return std::unexpected(current.error());
        // Counts the records of all zones together. With a quota of 2, the third new record is
        // refused; with 0, the first.
        if (current->quota >= 0 && int(server->records.size()) >= current->quota)
            return std::unexpected(cloudError(CloudError::Code::quotaExceeded, QStringLiteral("Quota exceeded")));
    }
    if (auto f = append({QStringLiteral("saveRecord"), device, record.recordID.zoneID, record})) return std::unexpected(*f);
    CloudRecord stored = record;
    stored.changeTag = QString::number(server->lastSeq + 1);
    return stored;
}

std::optional<CloudError> FolderCloudDatabase::deleteRecord(const RecordID& id, const QString& device) {
    if (auto f = takeInjectedFailure()) return f;
    FolderLock lock(folder_);
    if (lock.failure()) return lock.failure();
    auto server = replay();
    if (!server) return server.error();
    // The zone is tested first, so a vanished zone is told apart from a vanished record.
    if (!server->zones.contains(id.zoneID)) return cloudError(CloudError::Code::zoneNotFound, QStringLiteral("Zone not found"));
    if (!server->records.contains(id)) return cloudError(CloudError::Code::unknownItem, QStringLiteral("Record not found"));
    Entry e{QStringLiteral("deleteRecord"), device, id.zoneID, {}};
    e.record.recordID = id;
    return append(e);
}

// Reports what other devices did after the entry numbered `sinceToken`, folding several changes of
// one record into one result.
std::expected<CloudDatabase::Changes, CloudError> FolderCloudDatabase::fetchChanges(const QString& sinceToken,
                                                                                     const QString& device) {
    if (!isReachable()) return std::unexpected(cloudError(CloudError::Code::networkUnavailable, QStringLiteral("Network unavailable")));
    FolderLock lock(folder_);
    if (lock.failure()) return std::unexpected(*lock.failure());
    auto server = replay();
    if (!server) return std::unexpected(server.error());
    // Text that is not a number gives 0; entries are numbered from 1, so the whole journal is then
    // reported.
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
            // The zone's deletion already covers these records. Saves that come after it are
            // gathered afresh: save a, delete zone, save zone, save b leaves b alone in `latest`.
            std::erase_if(latest, [&](const auto& kv) { return kv.first.zoneID == e.zone; });
            const auto reason = e.op == u"deleteZone" ? ZoneDeletion::Reason::deleted
                                : e.op == u"purgeZone" ? ZoneDeletion::Reason::purged
                                                       : ZoneDeletion::Reason::encryptedDataReset;
            out.zoneDeletions.push_back({e.zone, reason});
        }
    }
    for (const auto& [id, saved] : latest) {
        auto current = server->records.find(id);
        // The record is taken as it stands now, not as the entry had it. If another device saved
        // it and the caller then deleted it, the caller's entry was skipped above, `latest` still
        // says saved, and the lookup keeps the record out.
        if (saved && current != server->records.end()) out.modifications.push_back(current->second);
        else if (!saved) out.deletions.push_back({id, types[id]});
    }
    // Covers the caller's own skipped entries too, so the next fetch starts after them.
    out.token = QString::number(server->lastSeq);
    return out;
}

}  // namespace orvelle::platform::cloud

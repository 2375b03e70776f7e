/*
 * Keeps analytics records in a deque and mirrors them to a file of one header line and one JSON
 * line each. `load` comes first, then `append` adds single lines while `remove` and `persist`
 * rewrite the file. `persisted_` ties the two together: once a write fails it turns false, and the
 * next append rewrites everything instead of adding a line.
 */
#include "platform/AnalyticsQueue.h"

#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvelle::platform {

namespace {
// `load` skips this line wherever it stands and does not demand it.
const QByteArray header = R"({"orvelle_analytics_queue":1})";
}

// A capacity of zero or less becomes 1, so the record just appended is never the one dropped.
AnalyticsQueue::AnalyticsQueue(QString path, int capacity) : path_(std::move(path)), capacity_(std::max(1, capacity)) {}

bool AnalyticsQueue::isRecord(const QJsonObject& record) {
    const QString type = record.value(QStringLiteral("type")).toString();
    return type == u"event" || type == u"people";
}

void AnalyticsQueue::load() {
    auto bytes = readWholeFile(path_);
    if (!bytes) return;
    for (const QByteArray& line : bytes->split('\n')) {
        if (line.isEmpty() || line == header) continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject() || !isRecord(doc.object())) {
            ++skipped_;
            continue;
        }
        // Ids are handed out afresh in each run; they are not stored in the file.
        items_.push_back({nextID_++, doc.object()});
    }
    const bool overfull = int(items_.size()) > capacity_;
    while (int(items_.size()) > capacity_) {
        items_.pop_front();
        ++dropped_;
    }
    // A file with unreadable lines, or more than the queue keeps, is written again without them.
    if (skipped_ > 0 || overfull) persist();
}

void AnalyticsQueue::append(const QJsonObject& record) {
    items_.push_back({nextID_++, record});
    while (int(items_.size()) > capacity_) {
        items_.pop_front();
        ++dropped_;
        // With a capacity of 8 the limit is 2: the ninth and tenth append leave one and two stale
        // lines, the eleventh makes three and rewrites the file.
        ++staleLines_;
    }
    // Lines of dropped records are left until they are a quarter of the file; loading keeps the newest.
    if (!persisted_ || staleLines_ > capacity_ / 4) {
        persist();
        return;
    }
    if (!appendLine(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n')) persist();
}

bool AnalyticsQueue::appendLine(const QByteArray& line) {
    createFolders(QFileInfo(path_).absolutePath());
    const QByteArray name = QFile::encodeName(path_);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        persisted_ = false;
        return false;
    }
    struct stat st {};
    // Only a new or emptied file gets the header.
    const QByteArray bytes = (::fstat(fd, &st) == 0 && st.st_size == 0) ? header + '\n' + line : line;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0) break;
        written += n;
    }
    ::close(fd);
    // A line cut short spoils the file's end: the whole file is written again.
    persisted_ = written == bytes.size();
    return persisted_;
}

QList<AnalyticsQueue::Item> AnalyticsQueue::front(int n) const {
    QList<Item> out;
    for (const Item& item : items_) {
        if (out.size() >= n) break;
        out.push_back(item);
    }
    return out;
}

void AnalyticsQueue::remove(const QSet<quint64>& ids) {
    // Ids and not positions: `append` may have dropped records since the caller took these with
    // `front`, and ids already gone are ignored.
    std::erase_if(items_, [&](const Item& item) { return ids.contains(item.id); });
    persist();
}

void AnalyticsQueue::clear() {
    items_.clear();
    removeFile(path_);
    persisted_ = true;
}

void AnalyticsQueue::persist() {
    staleLines_ = 0;
    if (items_.empty()) {
        auto removed = removeFile(path_);
        // No file is the right image of an empty queue, so one that was not there counts as
        // success.
        persisted_ = removed || removed.error().kind == FileError::Kind::notFound;
        return;
    }
    QByteArray bytes = header;
    bytes += '\n';
    for (const Item& item : items_) {
        bytes += QJsonDocument(item.record).toJson(QJsonDocument::Compact);
        bytes += '\n';
    }
    createFolders(QFileInfo(path_).absolutePath());
    persisted_ = writeFileAtomically(path_, bytes).has_value();
}

}  // namespace orvelle::platform

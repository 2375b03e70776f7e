#include "platform/AnalyticsQueue.h"

#include "platform/Files.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace orvelle::platform {

namespace {
const QByteArray header = R"({"orvelle_analytics_queue":1})";
}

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
        items_.push_back({nextID_++, doc.object()});
    }
    while (int(items_.size()) > capacity_) {
        items_.pop_front();
        ++dropped_;
    }
    // A file with unreadable lines is written again without them.
    if (skipped_ > 0) persist();
}

void AnalyticsQueue::append(const QJsonObject& record) {
    items_.push_back({nextID_++, record});
    while (int(items_.size()) > capacity_) {
        items_.pop_front();
        ++dropped_;
    }
    persist();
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
    std::erase_if(items_, [&](const Item& item) { return ids.contains(item.id); });
    persist();
}

void AnalyticsQueue::clear() {
    items_.clear();
    removeFile(path_);
    persisted_ = true;
}

void AnalyticsQueue::persist() {
    if (items_.empty()) {
        auto removed = removeFile(path_);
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

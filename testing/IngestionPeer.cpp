/*
 * Plays an analytics ingestion service over loopback HTTP and keeps what it accepted. The server
 * passes each request to answer, which counts it, applies the scripted faults and otherwise
 * unpacks, checks and stores the batch. The query methods build on one another, from batches to
 * records to events, each working on a copy, and the wait methods poll them until a count is
 * reached.
 */
#include "testing/IngestionPeer.h"

#include "platform/Gzip.h"
#include "testing/EventLoop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace orvelle::testing {

IngestionPeer::IngestionPeer() {
    server_.setHandler([this](const HttpRequest& request) { return answer(request); });
}

HttpReply IngestionPeer::answer(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    // Counted before any check, so dropped, refused and failed requests are attempts too.
    ++attempts_;
    if (offline_) return HttpReply::drop();
    if (request.method != "POST" || request.path != u"/v1/batch") return HttpReply::text(404, "no such path");
    // Reached only online and on the right path, so other requests do not use up a scripted reply.
    if (!failures_.empty()) {
        HttpReply reply = failures_.front();
        failures_.pop_front();
        return reply;
    }
    QByteArray body = request.body;
    if (request.header("content-encoding") == "gzip") {
        auto inflated = platform::gzipDecompress(body);
        if (!inflated) return HttpReply::text(400, "bad gzip");
        body = *inflated;
        // Set once the body unpacks, even if the JSON in it is then refused.
        compressed_ = true;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject() || !doc.object().value("records").isArray()) return HttpReply::text(400, "bad batch");
    // Both lists grow together, so the same index in each means the same batch.
    batches_.push_back(doc.object());
    bodies_.push_back(body);
    const auto count = doc.object().value("records").toArray().size();
    return HttpReply::json(200, QJsonDocument(QJsonObject{{"accepted", count}}).toJson(QJsonDocument::Compact));
}

void IngestionPeer::failNext(HttpReply reply, int times) {
    std::lock_guard lock(mutex_);
    // Added behind replies still waiting, so scripted failures are given in the order of the
    // calls.
    for (int i = 0; i < times; ++i) failures_.push_back(reply);
}

void IngestionPeer::setOffline(bool offline) {
    std::lock_guard lock(mutex_);
    offline_ = offline;
}

QList<QJsonObject> IngestionPeer::batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}

QList<QByteArray> IngestionPeer::rawBodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
}

QList<QJsonObject> IngestionPeer::records() const {
    QList<QJsonObject> out;
    // batches() locks and returns a copy; taking the lock here as well would deadlock on the
    // non-recursive mutex.
    for (const QJsonObject& batch : batches())
        for (const QJsonValue& r : batch.value("records").toArray()) out.push_back(r.toObject());
    return out;
}

QList<QJsonObject> IngestionPeer::events() const {
    QList<QJsonObject> out;
    for (const QJsonObject& r : records())
        if (r.value("type").toString() == u"event") out.push_back(r);
    return out;
}

QList<QJsonObject> IngestionPeer::peopleUpdates() const {
    QList<QJsonObject> out;
    for (const QJsonObject& r : records())
        if (r.value("type").toString() == u"people") out.push_back(r);
    return out;
}

QStringList IngestionPeer::eventNames() const {
    QStringList out;
    for (const QJsonObject& e : events()) out << e.value("event").toString();
    return out;
}

QList<QJsonObject> IngestionPeer::uniqueEvents() const {
    QList<QJsonObject> out;
    QSet<QString> seen;
    for (const QJsonObject& e : events()) {
        const QString id = e.value("properties").toObject().value("$insert_id").toString();
        // The first event with an identifier is kept and repeats are dropped; events without one
        // are all kept.
        if (!id.isEmpty() && seen.contains(id)) continue;
        seen.insert(id);
        out.push_back(e);
    }
    return out;
}

int IngestionPeer::attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
}

bool IngestionPeer::sawCompressedBody() const {
    std::lock_guard lock(mutex_);
    return compressed_;
}

bool IngestionPeer::waitForRecords(int n, std::chrono::milliseconds timeout) const {
    // The lock is taken anew for each check, so the handler can store batches in between.
    return waitUntil([&] { return records().size() >= n; }, timeout);
}

bool IngestionPeer::waitForAttempts(int n, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return attempts() >= n; }, timeout);
}

}  // namespace orvelle::testing

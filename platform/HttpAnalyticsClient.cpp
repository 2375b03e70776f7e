/*
 * Turns analytics calls into JSON records, queues them and posts them in batches to an ingestion
 * address. Events and profile changes meet in enqueue; a timer calls flush, upload sends the front
 * of the queue, and finished removes the batch, splits it or schedules a retry. Records leave the
 * queue only after an answer, so a failed upload loses none of them. At most one request runs at a
 * time, with reply_ marking it, and an active retryTimer_ holds flush back. Opting out stops
 * recording and sending and discards what is queued.
 */
#include "platform/HttpAnalyticsClient.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "platform/Files.h"
#include "platform/Gzip.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <cmath>

namespace orvelle::platform {

namespace {

Q_LOGGING_CATEGORY(analyticsLog, "OrvelleMac.analytics")

QString newID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// Takes a lower-case host, as the caller provides. A name that is not an IP literal gives a null
// QHostAddress, so no name lookup happens here.
bool isLoopbackHost(const QString& host) {
    if (host == u"localhost") return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QJsonObject wireObject(const AnalyticsProperties& properties) {
    QJsonObject out;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        out.insert(it.key(), HttpAnalyticsClient::wireValue(it.value()));
    return out;
}

}  // namespace

// The opt-out is settled before loadIdentity runs, so the stored identity is already removed and a
// fresh one is made, which saveIdentity then keeps off the disk. Without a usable address or
// token, records are still queued up to the capacity, but none is sent.
HttpAnalyticsClient::HttpAnalyticsClient(Options options, Clock& clock, UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      clock_(clock),
      defaults_(defaults),
      queue_(options_.storageFolder + QStringLiteral("/analytics-queue.jsonl"), options_.capacity),
      batchLimit_(std::max(1, options_.batchSize)),
      retryDelay_(options_.firstRetryDelay) {
    uploadAllowed_ = isUsableIngestionURL(options_.ingestionURL) && !options_.token.isEmpty();
    if (!uploadAllowed_)
        qCWarning(analyticsLog).noquote() << "analytics — no usable ingestion address or token; nothing is sent";
    connect(&defaults_, &UserDefaults::changed, this, &HttpAnalyticsClient::optOutChanged);
    if (optedOut()) {
        queue_.clear();
        removeFile(options_.storageFolder + QStringLiteral("/analytics-identity.json"));
    } else {
        queue_.load();
        if (queue_.skippedWhenLoading() > 0)
            qCWarning(analyticsLog).noquote().nospace()
                << "analytics queue — skipped " << queue_.skippedWhenLoading() << " unreadable record(s)";
    }
    loadIdentity();
    flushTimer_ = clock_.every(options_.flushInterval, this, [this] { flush(); });
}

HttpAnalyticsClient::~HttpAnalyticsClient() {
    if (reply_) {
        // abort emits finished at once; disconnecting first keeps that from running the handler on
        // a client that is being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

// Plain http is accepted only for this computer, since the token and the records travel in the
// body; any other host needs https. The reserved .invalid names never resolve, so they count as no
// address at all.
bool HttpAnalyticsClient::isUsableIngestionURL(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString host = url.host().toLower();
    if (host == u"invalid" || host.endsWith(u".invalid")) return false;
    if (url.scheme() == u"https") return true;
    return url.scheme() == u"http" && isLoopbackHost(host);
}

// Dates become UTC text with milliseconds, so records from different time zones compare directly.
// NaN and infinity have no JSON form and are sent as null.
QJsonValue HttpAnalyticsClient::wireValue(const AnalyticsValue& value) {
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QDateTime>) {
                return v.toUTC().toString(Qt::ISODateWithMs);
            } else if constexpr (std::is_same_v<T, double>) {
                if (!std::isfinite(v)) return QJsonValue(QJsonValue::Null);
                return v;
            } else {
                return v;
            }
        },
        value);
}

bool HttpAnalyticsClient::optedOut() const { return defaults_.boolean(optOutKey); }

// Acts only when the opt-out is switched on. The running request is disconnected before it is
// aborted, or finished would treat the abort as a failed upload and set the retry timer again.
// Clearing reply_ lets uploads start anew if the user opts back in.
void HttpAnalyticsClient::optOutChanged(const QString& key) {
    if (key != optOutKey || !optedOut()) return;
    // Off means off: what waits is thrown away and nothing more leaves.
    retryTimer_.cancel();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_.clear();
    }
    queue_.clear();
    removeFile(options_.storageFolder + QStringLiteral("/analytics-identity.json"));
}

qint64 HttpAnalyticsClient::nowMs() const { return clock_.wallNow().toMSecsSinceEpoch(); }

// A missing or unreadable file leaves the device id empty, and a new one is made. The user id is
// dropped with it, so the two are kept or replaced together.
void HttpAnalyticsClient::loadIdentity() {
    if (auto bytes = readWholeFile(options_.storageFolder + QStringLiteral("/analytics-identity.json"))) {
        const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
        deviceID_ = o.value(QStringLiteral("device_id")).toString();
        userID_ = o.value(QStringLiteral("user_id")).toString();
    }
    if (deviceID_.isEmpty()) {
        deviceID_ = newID();
        userID_.clear();
        saveIdentity();
    }
    distinctID_ = userID_.isEmpty() ? QStringLiteral("$device:") + deviceID_ : userID_;
}

void HttpAnalyticsClient::saveIdentity() {
    if (optedOut()) return;
    QJsonObject o{{QStringLiteral("device_id"), deviceID_}};
    if (!userID_.isEmpty()) o.insert(QStringLiteral("user_id"), userID_);
    createFolders(options_.storageFolder);
    writeFileAtomically(options_.storageFolder + QStringLiteral("/analytics-identity.json"),
                        QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Later inserts replace earlier ones: an event's own property wins over a super property of the
// same name, and both win over the standard fields. The time and $insert_id are fixed here, so a
// record sent again after a failure carries the same values.
void HttpAnalyticsClient::track(const QString& event, const AnalyticsProperties& properties) {
    if (optedOut()) return;
    QJsonObject p{{QStringLiteral("distinct_id"), distinctID_},
                  {QStringLiteral("$device_id"), deviceID_},
                  {QStringLiteral("time"), nowMs()},
                  {QStringLiteral("$insert_id"), newID()}};
    if (!userID_.isEmpty()) p.insert(QStringLiteral("$user_id"), userID_);
    for (auto it = superProperties_.begin(); it != superProperties_.end(); ++it) p.insert(it.key(), wireValue(it.value()));
    for (auto it = properties.begin(); it != properties.end(); ++it) p.insert(it.key(), wireValue(it.value()));
    enqueue({{QStringLiteral("type"), QStringLiteral("event")},
             {QStringLiteral("event"), event},
             {QStringLiteral("properties"), p}});
}

// Affects only events tracked from now on, because track copies the values into each record.
void HttpAnalyticsClient::registerSuperProperties(const AnalyticsProperties& properties) {
    for (auto it = properties.begin(); it != properties.end(); ++it) superProperties_.insert(it.key(), it.value());
}

void HttpAnalyticsClient::unregisterSuperProperty(const QString& key) { superProperties_.remove(key); }

// Keeps the device id, so events before and after share it. Records already queued keep the
// distinct id they were made with.
void HttpAnalyticsClient::identify(const QString& distinctID) {
    if (distinctID.isEmpty()) return;
    userID_ = distinctID;
    distinctID_ = distinctID;
    saveIdentity();
}

// A new device id as well as no user, so that later events share no id with the earlier ones. The
// queue is left alone: what was recorded before is still sent under the old identity.
void HttpAnalyticsClient::reset() {
    superProperties_.clear();
    userID_.clear();
    deviceID_ = newID();
    distinctID_ = QStringLiteral("$device:") + deviceID_;
    saveIdentity();
}

// The operation is itself the name of the field holding the value, so each record carries exactly
// one profile change.
void HttpAnalyticsClient::enqueuePeople(const QString& operation, const QJsonValue& value) {
    if (optedOut()) return;
    enqueue({{QStringLiteral("type"), QStringLiteral("people")},
             {QStringLiteral("$distinct_id"), distinctID_},
             {QStringLiteral("$time"), nowMs()},
             {operation, value}});
}

void HttpAnalyticsClient::set(const QString& key, const AnalyticsValue& value) {
    enqueuePeople(QStringLiteral("$set"), QJsonObject{{key, wireValue(value)}});
}
void HttpAnalyticsClient::setOnce(const AnalyticsProperties& values) {
    enqueuePeople(QStringLiteral("$set_once"), wireObject(values));
}
void HttpAnalyticsClient::increment(const QString& key, double by) {
    enqueuePeople(QStringLiteral("$add"), QJsonObject{{key, wireValue(by)}});
}
void HttpAnalyticsClient::unionWith(const QString& key, const QStringList& items) {
    enqueuePeople(QStringLiteral("$union"), QJsonObject{{key, QJsonArray::fromStringList(items)}});
}
void HttpAnalyticsClient::remove(const QString& key, const QString& item) {
    enqueuePeople(QStringLiteral("$remove"), QJsonObject{{key, item}});
}
void HttpAnalyticsClient::unset(const QStringList& keys) {
    enqueuePeople(QStringLiteral("$unset"), QJsonArray::fromStringList(keys));
}

// A full queue gives up its oldest record for the new one; comparing the drop count before and
// after is how that is noticed and logged.
void HttpAnalyticsClient::enqueue(const QJsonObject& record) {
    const int droppedBefore = queue_.droppedForCapacity();
    queue_.append(record);
    if (queue_.droppedForCapacity() > droppedBefore)
        qCWarning(analyticsLog).noquote() << "analytics queue — full; the oldest record was dropped";
}

// A flush during a request is remembered in flushAgain_ and made good when that request succeeds.
void HttpAnalyticsClient::flush() {
    if (optedOut() || !uploadAllowed_) return;
    if (reply_) {
        flushAgain_ = true;
        return;
    }
    // During a back-off the retry timer decides when to try again.
    if (retryTimer_.active()) return;
    upload();
}

// Checks its conditions again, as it is also called from finished and the retry timer, which
// bypass flush. It does not look at the retry timer itself.
void HttpAnalyticsClient::upload() {
    if (queue_.isEmpty() || reply_ || !uploadAllowed_ || optedOut()) return;
    // Records the last write could not keep on disk are tried again before they leave.
    if (!queue_.persisted()) queue_.persist();
    const QList<AnalyticsQueue::Item> items = queue_.front(batchLimit_);
    QJsonArray records;
    // The batch is remembered by id, not position: while the request runs, new records may arrive
    // and a full queue may drop old ones from its front.
    QSet<quint64> ids;
    for (const auto& item : items) {
        records.append(item.record);
        ids.insert(item.id);
    }
    const QJsonObject body{{QStringLiteral("token"), options_.token},
                           {QStringLiteral("ip"), useIP_ ? 1 : 0},
                           {QStringLiteral("records"), records}};
    QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QUrl url = options_.ingestionURL;
    // Trailing slashes go first, so "/in/" and "/in" lead to the same address once batchPath is
    // added.
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + batchPath);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A stalled transfer ends as a failure. Otherwise reply_ would stay set and every later flush
    // would only mark flushAgain_.
    request.setTransferTimeout(int(options_.requestTimeout.count()));
    if (options_.compressUploads) {
        bytes = gzipCompress(bytes);
        request.setRawHeader("Content-Encoding", "gzip");
    }
    QNetworkReply* reply = network_.post(request, bytes);
    reply_ = reply;
    const int count = int(items.size());
    connect(reply, &QNetworkReply::finished, this, [this, reply, ids, count] { finished(reply, ids, count); });
}

// reply_ is cleared before anything else is decided, because upload does nothing while it is set.
void HttpAnalyticsClient::finished(QNetworkReply* reply, QSet<quint64> ids, int count) {
    reply->deleteLater();
    reply_.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    const bool transportFailed = reply->error() != QNetworkReply::NoError && status == 0;
    const QJsonValue accepted = QJsonDocument::fromJson(answer).object().value(QStringLiteral("accepted"));
    // A 2xx status alone is not enough: the answer must confirm as many records as were sent. A
    // proxy's page or a partial count leaves the batch queued for a retry.
    if (!transportFailed && status >= 200 && status < 300 && accepted.isDouble() && accepted.toInteger() == count) {
        queue_.remove(ids);
        retryDelay_ = options_.firstRetryDelay;
        batchLimit_ = std::max(1, options_.batchSize);
        // Goes straight on with the next batch, so a long queue drains without waiting for the
        // flush timer.
        if (!queue_.isEmpty() || flushAgain_) {
            flushAgain_ = false;
            upload();
        }
        return;
    }
    flushAgain_ = false;
    if (status == 400 || status == 413) {
        // The service refuses this batch as it is: smaller batches find the record it cannot take, and
        // only a single refused record is let go.
        if (count > 1) {
            // Halves what was actually sent, not the limit: with a limit of 50 and 10 records
            // queued, the next try takes 5. A batch of 50 shrinks to 25, 12, 6, 3 and 1, and the
            // limit stays small until a batch is accepted.
            batchLimit_ = std::max(1, count / 2);
            upload();
            return;
        }
        qCWarning(analyticsLog).noquote().nospace() << "analytics — the service refused a record (" << status
                                                    << "); it was dropped";
        queue_.remove(ids);
        upload();
        return;
    }
    qCInfo(analyticsLog).noquote().nospace() << "analytics upload did not land (status " << status
                                             << ") — tried again later";
    retryLater();
}

// Doubles the wait after each failure up to the maximum: starting at 10 s with a 60 s maximum, the
// waits are 10, 20, 40, 60 and 60 s. An accepted batch brings back the first delay.
void HttpAnalyticsClient::retryLater() {
    const Duration delay = retryDelay_;
    retryDelay_ = std::min<Duration>(retryDelay_ * 2, options_.maximumRetryDelay);
    retryTimer_ = clock_.after(delay, this, [this] { upload(); });
}

}  // namespace orvelle::platform

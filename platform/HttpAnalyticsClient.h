#pragma once

#include "core/Clock.h"
#include "platform/AnalyticsClient.h"
#include "platform/AnalyticsQueue.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <memory>



namespace orvelle {
class UserDefaults;
}

namespace orvelle::platform {

// Our own analytics client: events and people updates go into one persistent queue, in call order, and
// leave in batches of JSON posted to "<ingestion address>/v1/batch" (gzip), on the flush interval, on
// flush(), and after a failure with a growing delay. A batch counts as delivered only when the service
// answers 2xx with {"accepted": <number of records>}; anything else leaves it queued, so a retry may send
// a record twice and the service de-duplicates by "$insert_id", which every event carries.
class HttpAnalyticsClient final : public QObject, public AnalyticsClient, private AnalyticsPeople {
    Q_OBJECT
public:
    // The user's switch that turns analytics off entirely: nothing is queued, kept or sent.
    static inline const QString optOutKey = QStringLiteral("telemetry.optedOut");
    static inline const QString batchPath = QStringLiteral("/v1/batch");

    struct Options {
        QString token;
        QUrl ingestionURL;
        QString storageFolder;  // the queue and the anonymous identity
        Duration flushInterval = std::chrono::seconds(60);
        bool compressUploads = true;
        int capacity = 2000;  // records kept at most
        int batchSize = 50;
        Duration firstRetryDelay = std::chrono::seconds(5);
        Duration maximumRetryDelay = std::chrono::minutes(10);
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
    };

    HttpAnalyticsClient(Options options, Clock& clock, UserDefaults& defaults, QObject* parent = nullptr);
    ~HttpAnalyticsClient() override;

    // An ingestion address that may carry the token: https, or plain http to this machine. Placeholder
    // hosts under ".invalid" are not usable.
    static bool isUsableIngestionURL(const QUrl& url);

    void track(const QString& event, const AnalyticsProperties& properties) override;
    void registerSuperProperties(const AnalyticsProperties& properties) override;
    void unregisterSuperProperty(const QString& key) override;
    void identify(const QString& distinctID) override;
    void reset() override;
    void flush() override;
    void setUseIPAddressForGeolocation(bool use) override { useIP_ = use; }
    AnalyticsPeople& people() override { return *this; }

    int queuedCount() const { return queue_.size(); }
    bool uploadInFlight() const { return reply_ != nullptr; }
    bool waitingToRetry() const { return retryTimer_.active(); }
    const AnalyticsQueue& queue() const { return queue_; }
    QString distinctID() const { return distinctID_; }

    // A value as it goes on the wire (dates as RFC 3339 UTC with milliseconds).
    static QJsonValue wireValue(const AnalyticsValue& value);

private:
    void set(const QString& key, const AnalyticsValue& value) override;
    void setOnce(const AnalyticsProperties& values) override;
    void increment(const QString& key, double by) override;
    void unionWith(const QString& key, const QStringList& items) override;
    void remove(const QString& key, const QString& item) override;
    void unset(const QStringList& keys) override;

    bool optedOut() const;
    void optOutChanged(const QString& key);
    void enqueuePeople(const QString& operation, const QJsonValue& value);
    void enqueue(const QJsonObject& record);
    void upload();
    void finished(QNetworkReply* reply, QSet<quint64> ids, int count);
    void retryLater();
    void loadIdentity();
    void saveIdentity();
    qint64 nowMs() const;

    Options options_;
    Clock& clock_;
    UserDefaults& defaults_;
    QNetworkAccessManager network_;
    AnalyticsQueue queue_;
    AnalyticsProperties superProperties_;
    QString deviceID_;
    QString distinctID_;
    QString userID_;
    bool useIP_ = true;
    bool uploadAllowed_ = false;
    int batchLimit_;
    Duration retryDelay_;
    QPointer<QNetworkReply> reply_;
    TimerHandle flushTimer_;
    TimerHandle retryTimer_;
    bool flushAgain_ = false;
};

}  // namespace orvelle::platform

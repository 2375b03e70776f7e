#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <variant>

namespace orvelle::platform {

// The five kinds of value the analytics client takes; each keeps its kind up to the wire.
using AnalyticsValue = std::variant<QString, qint64, double, bool, QDateTime>;
using AnalyticsProperties = QMap<QString, AnalyticsValue>;

// The people profile of the identified user. Every call is queued in call order with the events.
class AnalyticsPeople {
public:
    virtual ~AnalyticsPeople() = default;
    virtual void set(const QString& key, const AnalyticsValue& value) = 0;
    // Keys the profile already holds keep their value.
    virtual void setOnce(const AnalyticsProperties& values) = 0;
    virtual void increment(const QString& key, double by) = 0;
    // Adds each item to the list under the key unless present.
    virtual void unionWith(const QString& key, const QStringList& items) = 0;
    // Takes the item out of the list under the key.
    virtual void remove(const QString& key, const QString& item) = 0;
    virtual void unset(const QStringList& keys) = 0;
};

// A product-analytics client: queues events and people updates and uploads them by itself. Every call
// returns at once and never fails towards the caller.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    // An event without a "time" property is stamped with the moment of this call.
    virtual void track(const QString& event, const AnalyticsProperties& properties) = 0;
    // Merged into every later event until unregistered or replaced; an event's own properties win.
    virtual void registerSuperProperties(const AnalyticsProperties& properties) = 0;
    virtual void unregisterSuperProperty(const QString& key) = 0;
    // Later events and the people profile belong to this id.
    virtual void identify(const QString& distinctID) = 0;
    // Forgets the identified user and the super properties; later events are anonymous again.
    virtual void reset() = 0;
    // Uploads what is queued now.
    virtual void flush() = 0;
    // Whether the service may derive a location from the sender's address.
    virtual void setUseIPAddressForGeolocation(bool use) = 0;
    virtual AnalyticsPeople& people() = 0;
};

}  // namespace orvelle::platform

/*
 * Turns calls on the analytics interfaces into entries of a single list and keeps the registered
 * properties up to date beside it. Event calls and people calls share the list, because the client
 * hands itself out as its own people object, so their relative order is kept. Tests read the list
 * directly or through filters that return copies.
 */
#pragma once

#include "platform/AnalyticsClient.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvelle::testing {

// Records every call the pipeline makes on its analytics client, in order, for tests of the pipeline's logic.
class RecordingAnalyticsClient final : public platform::AnalyticsClient, public platform::AnalyticsPeople {
public:
    // The overrides fill these fields by position, so moving a field means changing them too.
    // Fields an operation does not use stay empty or 0.
    struct Call {
        QString op;  // "track", "register", "unregister", "identify", "reset", "flush", "geo", "set", "setOnce", ...
        QString name;
        platform::AnalyticsProperties properties;
        // Holds the new value for "set", the item for "remove" and the flag for "geo".
        std::optional<platform::AnalyticsValue> value;
        QStringList list;
        double amount = 0;
    };

    QList<Call> calls;
    platform::AnalyticsProperties supers;  // what is registered now

    void track(const QString& event, const platform::AnalyticsProperties& p) override {
        // Holds only the properties passed in; registered ones are not merged, so a test looks for
        // those in supers.
        calls.push_back({"track", event, p, {}, {}, 0});
    }
    void registerSuperProperties(const platform::AnalyticsProperties& p) override {
        calls.push_back({"register", {}, p, {}, {}, 0});
        // A key registered again takes the new value: {a: 1} and then {a: 2} leaves a at 2.
        for (auto it = p.begin(); it != p.end(); ++it) supers.insert(it.key(), it.value());
    }
    void unregisterSuperProperty(const QString& key) override {
        calls.push_back({"unregister", key, {}, {}, {}, 0});
        supers.remove(key);
    }
    void identify(const QString& id) override { calls.push_back({"identify", id, {}, {}, {}, 0}); }
    void reset() override {
        calls.push_back({"reset", {}, {}, {}, {}, 0});
        // The registered properties are forgotten, but the calls made before the reset stay in the
        // list.
        supers.clear();
    }
    void flush() override { calls.push_back({"flush", {}, {}, {}, {}, 0}); }
    void setUseIPAddressForGeolocation(bool use) override { calls.push_back({"geo", {}, {}, use, {}, 0}); }
    platform::AnalyticsPeople& people() override { return *this; }

    void set(const QString& key, const platform::AnalyticsValue& v) override { calls.push_back({"set", key, {}, v, {}, 0}); }
    void setOnce(const platform::AnalyticsProperties& p) override { calls.push_back({"setOnce", {}, p, {}, {}, 0}); }
    void increment(const QString& key, double by) override { calls.push_back({"increment", key, {}, {}, {}, by}); }
    void unionWith(const QString& key, const QStringList& items) override {
        calls.push_back({"union", key, {}, {}, items, 0});
    }
    void remove(const QString& key, const QString& item) override { calls.push_back({"remove", key, {}, item, {}, 0}); }
    void unset(const QStringList& keys) override { calls.push_back({"unset", {}, {}, {}, keys, 0}); }

    QList<Call> ofKind(const QString& op) const {
        QList<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    QStringList ops() const {
        QStringList out;
        for (const Call& c : calls) out << c.op;
        return out;
    }
    QStringList trackedNames() const {
        QStringList out;
        for (const Call& c : ofKind("track")) out << c.name;
        return out;
    }
};

}  // namespace orvelle::testing

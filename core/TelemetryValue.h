#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace orvelle {

// The value of one event property, super property or people property. Values of different kinds are never
// equal, also when they would print alike (int 1 and double 1.0).
struct TelemetryValue {
    std::variant<QString, qint64, double, bool, QDateTime> value;

    static TelemetryValue string(QString s) { return {std::move(s)}; }
    static TelemetryValue integer(qint64 n) { return {n}; }
    static TelemetryValue number(double d) { return {d}; }
    static TelemetryValue boolean(bool b) { return {b}; }
    static TelemetryValue date(QDateTime d) { return {d.toUTC()}; }

    friend bool operator==(const TelemetryValue&, const TelemetryValue&) = default;
};

using TelemetryProperties = QMap<QString, TelemetryValue>;

// A property map built from pairs whose value may be absent: absent values are left out altogether.
TelemetryProperties propertiesOf(const QList<std::pair<QString, std::optional<TelemetryValue>>>& pairs);

// One change of the signed-in user's people profile.
struct ProfileUpdate {
    enum class Kind { set, setOnce, increment, unionWith, remove };

    Kind kind;
    QString key;
    std::variant<TelemetryValue, double, QString> payload;

    static ProfileUpdate set(QString key, TelemetryValue v) { return {Kind::set, std::move(key), std::move(v)}; }
    static ProfileUpdate setOnce(QString key, TelemetryValue v) { return {Kind::setOnce, std::move(key), std::move(v)}; }
    static ProfileUpdate increment(QString key, double by) { return {Kind::increment, std::move(key), by}; }
    static ProfileUpdate unionWith(QString key, QString item) { return {Kind::unionWith, std::move(key), std::move(item)}; }
    static ProfileUpdate remove(QString key, QString item) { return {Kind::remove, std::move(key), std::move(item)}; }

    friend bool operator==(const ProfileUpdate&, const ProfileUpdate&) = default;
};

}  // namespace orvelle

#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

// Strict reading of decoded JSON: a value of the wrong type is a failure, not a coercion. A Boolean field
// refuses 0/1, an integer field refuses strings and fractions, and null counts as absent for optional fields.
namespace orvelle::json {

// A whole number within the signed 64-bit range (written with or without an exponent, never with a fraction).
std::optional<std::int64_t> integer(const QJsonValue& v);
std::optional<double> number(const QJsonValue& v);
std::optional<bool> boolean(const QJsonValue& v);
std::optional<QString> string(const QJsonValue& v);

// Seconds since 1970 as a JSON number (fractions allowed), kept to the millisecond.
std::optional<QDateTime> secondsSince1970(const QJsonValue& v);
QJsonValue fromSecondsSince1970(const QDateTime& date);

// A key that may be missing or null: absent -> std::nullopt (accepted); present with the wrong type -> failure.
// Returns false on a type failure; `out` is set when a value is present.
template <typename T, typename Read>
bool optionalField(const QJsonObject& o, const QString& key, std::optional<T>& out, Read read) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    out = read(v);
    return out.has_value();
}

}  // namespace orvelle::json

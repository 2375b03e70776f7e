#include "core/Json.h"

#include <cmath>

namespace orvelle::json {

std::optional<std::int64_t> integer(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    // toInteger gives its default for fractions and for values beyond the 64-bit range; two different
    // defaults tell that apart from a real value. Whole numbers that fit are held exactly.
    const qint64 a = v.toInteger(0), b = v.toInteger(1);
    if (a != b) return std::nullopt;
    return a;
}

std::optional<double> number(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

std::optional<bool> boolean(const QJsonValue& v) {
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}

std::optional<QString> string(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<QDateTime> secondsSince1970(const QJsonValue& v) {
    const auto s = number(v);
    if (!s || !std::isfinite(*s)) return std::nullopt;
    const double ms = std::round(*s * 1000.0);
    if (std::abs(ms) > 8.64e15) return std::nullopt;  // outside the representable date range
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

QJsonValue fromSecondsSince1970(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

}  // namespace orvelle::json

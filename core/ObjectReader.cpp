/*
 * Reads typed fields out of one JSON object while collecting at most one error. A required read
 * first asks present() to record a missing key, then hands over to its optional counterpart, which
 * checks the type. A failed read still returns a neutral value, so callers can read all fields in
 * a row and must look at ok() before using them.
 */
#include "core/ObjectReader.h"

namespace orvelle::json {

// An empty array gives an empty list, while a single wrong element discards the whole result:
// ["a",1] gives nullopt, not "a".
std::optional<QStringList> strings(const QJsonArray& a) {
    QStringList out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        if (!v.isString()) return std::nullopt;
        out.append(v.toString());
    }
    return out;
}

void ObjectReader::fail(const QString& why) {
    // Later failures are often consequences of the first, so its message is kept.
    if (!ok_) return;
    ok_ = false;
    error_ = why;
}

std::optional<QJsonValue> ObjectReader::present(const QString& key, bool required) {
    const auto it = object_.constFind(key);
    // Null is treated like a missing key, so a required {"k":null} is reported as "missing key".
    if (it == object_.constEnd() || it->isNull() || it->isUndefined()) {
        if (required) fail(QStringLiteral("missing key \"%1\"").arg(key));
        return std::nullopt;
    }
    return *it;
}

namespace {
QString wrongType(const QString& key, const char* type) {
    return QStringLiteral("key \"%1\" is not %2").arg(key, QLatin1String(type));
}
}  // namespace

std::optional<QString> ObjectReader::optString(const QString& key) {
    auto v = present(key, false);
    if (!v) return std::nullopt;
    if (!v->isString()) {
        fail(wrongType(key, "a string"));
        return std::nullopt;
    }
    return v->toString();
}

// For {"k":1} the first lookup succeeds, then optString records the wrong type and the caller gets
// "". An empty result alone therefore does not show whether the field was really empty.
QString ObjectReader::string(const QString& key) {
    if (!present(key, true)) return {};
    return optString(key).value_or(QString());
}

std::optional<qint64> ObjectReader::optInteger(const QString& key) {
    auto v = present(key, false);
    if (!v) return std::nullopt;
    // JSON has one number type, so 4.5 is told from a whole number by json::integer and not by a
    // type check here.
    auto i = json::integer(*v);
    if (!i) fail(wrongType(key, "an integer"));
    return i;
}

qint64 ObjectReader::integer(const QString& key) {
    if (!present(key, true)) return 0;
    return optInteger(key).value_or(0);
}

std::optional<double> ObjectReader::optNumber(const QString& key) {
    auto v = present(key, false);
    if (!v) return std::nullopt;
    if (!v->isDouble()) {
        fail(wrongType(key, "a number"));
        return std::nullopt;
    }
    return v->toDouble();
}

double ObjectReader::number(const QString& key) {
    if (!present(key, true)) return 0;
    return optNumber(key).value_or(0);
}

std::optional<bool> ObjectReader::optBoolean(const QString& key) {
    auto v = present(key, false);
    if (!v) return std::nullopt;
    if (!v->isBool()) {
        fail(wrongType(key, "a Boolean"));
        return std::nullopt;
    }
    return v->toBool();
}

bool ObjectReader::boolean(const QString& key) {
    if (!present(key, true)) return false;
    return optBoolean(key).value_or(false);
}

std::optional<QJsonArray> ObjectReader::optArray(const QString& key) {
    auto v = present(key, false);
    if (!v) return std::nullopt;
    if (!v->isArray()) {
        fail(wrongType(key, "an array"));
        return std::nullopt;
    }
    return v->toArray();
}

QJsonArray ObjectReader::array(const QString& key) {
    if (!present(key, true)) return {};
    return optArray(key).value_or(QJsonArray());
}

std::optional<QJsonObject> ObjectReader::optObject(const QString& key) {
    auto v = present(key, false);
    if (!v) return std::nullopt;
    if (!v->isObject()) {
        fail(wrongType(key, "an object"));
        return std::nullopt;
    }
    return v->toObject();
}

QJsonObject ObjectReader::object(const QString& key) {
    if (!present(key, true)) return {};
    return optObject(key).value_or(QJsonObject());
}

// nullopt has three causes: an absent key, which is no failure, a value that is not an array,
// which optArray has recorded, and an element that is not a string, recorded here.
std::optional<QStringList> ObjectReader::optStringArray(const QString& key) {
    auto a = optArray(key);
    if (!a) return std::nullopt;
    auto s = strings(*a);
    if (!s) fail(QStringLiteral("key \"%1\" holds a value that is not a string").arg(key));
    return s;
}

QStringList ObjectReader::stringArray(const QString& key) {
    if (!present(key, true)) return {};
    return optStringArray(key).value_or(QStringList());
}

}  // namespace orvelle::json

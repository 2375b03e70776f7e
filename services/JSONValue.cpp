/*
 * Converts between Qt's JSON values and a variant that stores integers and doubles as separate
 * alternatives, and compares such values. Reading and writing recurse through arrays and objects,
 * so nested numbers follow the same rules as outer ones. The accessors return copies, or nullopt
 * when the value is of another kind.
 */
#include "services/JSONValue.h"

#include "services/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace orvelle::services {

JSONValue::Kind JSONValue::kind() const {
    // The case numbers are positions in the variant declared in the header; reordering its
    // alternatives means changing them too. Positions 2 and 3, qint64 and double, are both
    // reported as number.
    switch (v_.index()) {
    case 0: return Kind::null;
    case 1: return Kind::boolean;
    case 2:
    case 3: return Kind::number;
    case 4: return Kind::string;
    case 5: return Kind::array;
    default: return Kind::object;
    }
}

std::optional<double> JSONValue::numberValue() const {
    if (auto i = std::get_if<qint64>(&v_)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

std::optional<QString> JSONValue::stringValue() const {
    if (auto s = std::get_if<QString>(&v_)) return *s;
    return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const {
    if (auto b = std::get_if<bool>(&v_)) return *b;
    // Reads 1, 1.0, 0 and 0.0 as Booleans, while 2 or 0.5 gives nullopt.
    if (auto n = numberValue()) {
        if (*n == 1) return true;
        if (*n == 0) return false;
    }
    return std::nullopt;
}

std::optional<JSONValue::Array> JSONValue::arrayValue() const {
    if (auto a = std::get_if<Array>(&v_)) return *a;
    return std::nullopt;
}

std::optional<JSONValue::Object> JSONValue::objectValue() const {
    if (auto o = std::get_if<Object>(&v_)) return *o;
    return std::nullopt;
}

JSONValue JSONValue::fromJson(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool: return boolean(v.toBool());
    case QJsonValue::Double:
        if (auto i = json::integer(v)) return integer(*i);
        return number(v.toDouble());
    case QJsonValue::String: return string(v.toString());
    case QJsonValue::Array: {
        Array a;
        for (const QJsonValue& e : v.toArray()) a.append(fromJson(e));
        return array(std::move(a));
    }
    case QJsonValue::Object: {
        Object o;
        const QJsonObject obj = v.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it) o.emplace(it.key(), fromJson(it.value()));
        return object(std::move(o));
    }
    // Covers Undefined as well as Null.
    default: return null();
    }
}

QJsonValue JSONValue::toJson() const {
    struct Visitor {
        QJsonValue operator()(Null) const { return QJsonValue(QJsonValue::Null); }
        QJsonValue operator()(bool b) const { return b; }
        QJsonValue operator()(qint64 i) const { return i; }
        QJsonValue operator()(double d) const {
            constexpr double limit = 9007199254740992.0;  // 2^53
            // The range test also keeps the cast within qint64. For example, 3.0 is written as 3,
            // while 2.5, NaN and the infinities go on to the plain return.
            if (std::isfinite(d) && std::round(d) == d && std::fabs(d) < limit)
                return static_cast<qint64>(d);  // -0.0 becomes 0
            return d;
        }
        QJsonValue operator()(const QString& s) const { return s; }
        QJsonValue operator()(const Array& a) const {
            QJsonArray out;
            for (const JSONValue& e : a) out.append(e.toJson());
            return out;
        }
        QJsonValue operator()(const Object& o) const {
            QJsonObject out;
            for (const auto& [k, e] : o) out.insert(k, e.toJson());
            return out;
        }
    };
    return std::visit(Visitor{}, v_);
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    // Keeps a Boolean true unequal to the number 1, although boolValue reads both as true.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case JSONValue::Kind::number: {
        const auto* ai = std::get_if<qint64>(&a.v_);
        const auto* bi = std::get_if<qint64>(&b.v_);
        // Two integers are compared exactly, since 2^53 and 2^53 + 1 would become the same double.
        // A mixed pair goes through double, so integer 1 equals 1.0.
        if (ai && bi) return *ai == *bi;
        return *a.numberValue() == *b.numberValue();
    }
    // Arrays and objects compare their elements with this same operator, so [1] equals [1.0].
    default: return a.v_ == b.v_;
    }
}

}  // namespace orvelle::services

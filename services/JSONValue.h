#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <variant>

namespace orvelle::services {

// Any JSON value, held so that it can be compared and sent back without loss. Numbers keep the
// integer/floating-point distinction of what was read: an integer that fits 64 bits comes back exactly.
class JSONValue {
public:
    enum class Kind { boolean, number, string, array, object, null };
    using Array = QList<JSONValue>;
    using Object = std::map<QString, JSONValue>;
    struct Null {
        friend bool operator==(Null, Null) { return true; }
    };

    JSONValue() : v_(Null{}) {}
    static JSONValue null() { return JSONValue(); }
    static JSONValue boolean(bool b) { return JSONValue(b); }
    static JSONValue integer(qint64 i) { return JSONValue(i); }
    static JSONValue number(double d) { return JSONValue(d); }
    static JSONValue string(QString s) { return JSONValue(std::move(s)); }
    static JSONValue array(Array a) { return JSONValue(std::move(a)); }
    static JSONValue object(Object o) { return JSONValue(std::move(o)); }

    Kind kind() const;
    bool isNumber() const { return kind() == Kind::number; }
    // The number as a double (integers converted), for numbers only.
    std::optional<double> numberValue() const;

    std::optional<QString> stringValue() const;
    // A Boolean, or a number that is exactly 1 (true) or 0 (false).
    std::optional<bool> boolValue() const;
    std::optional<Array> arrayValue() const;
    std::optional<Object> objectValue() const;

    // Reads any JSON value; never fails for a value Qt parsed.
    static JSONValue fromJson(const QJsonValue& v);
    // Integral numbers below 2^53 in magnitude are written as integers, other doubles as
    // floating-point numbers; integers that were read as integers are written exactly.
    QJsonValue toJson() const;

    // Same kind and equal payloads; numbers compare as numbers (NaN equals nothing).
    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    explicit JSONValue(bool b) : v_(b) {}
    explicit JSONValue(qint64 i) : v_(i) {}
    explicit JSONValue(double d) : v_(d) {}
    explicit JSONValue(QString s) : v_(std::move(s)) {}
    explicit JSONValue(Array a) : v_(std::move(a)) {}
    explicit JSONValue(Object o) : v_(std::move(o)) {}

    std::variant<Null, bool, qint64, double, QString, Array, Object> v_;
};

using JSONObject = JSONValue::Object;

}  // namespace orvelle::services

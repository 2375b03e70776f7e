#pragma once

#include "core/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvelle::json {

// Strict reads of one JSON object: a value of the wrong JSON type fails the whole read (an integer
// field refuses strings and fractions, a Boolean refuses 0/1), a missing required key fails, null counts
// as absent, unknown keys are ignored. The first failure sticks; check ok() at the end.
class ObjectReader {
public:
    explicit ObjectReader(QJsonObject object) : object_(std::move(object)) {}

    QString string(const QString& key);
    std::optional<QString> optString(const QString& key);
    qint64 integer(const QString& key);
    std::optional<qint64> optInteger(const QString& key);
    double number(const QString& key);
    std::optional<double> optNumber(const QString& key);
    bool boolean(const QString& key);
    std::optional<bool> optBoolean(const QString& key);
    QJsonArray array(const QString& key);
    std::optional<QJsonArray> optArray(const QString& key);
    QJsonObject object(const QString& key);
    std::optional<QJsonObject> optObject(const QString& key);
    QStringList stringArray(const QString& key);
    std::optional<QStringList> optStringArray(const QString& key);

    bool ok() const { return ok_; }
    const QString& error() const { return error_; }
    void fail(const QString& why);
    const QJsonObject& raw() const { return object_; }

private:
    // The value of a key, or nullopt when missing or null; a failure when required and absent.
    std::optional<QJsonValue> present(const QString& key, bool required);

    QJsonObject object_;
    bool ok_ = true;
    QString error_;
};

// Every element a string, or nullopt.
std::optional<QStringList> strings(const QJsonArray& a);

}  // namespace orvelle::json

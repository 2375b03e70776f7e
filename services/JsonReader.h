#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "core/Json.h"
#include "core/ObjectReader.h"

#include <optional>

namespace orvelle::json {

// Parses an answer body that must be one JSON object.
std::optional<QJsonObject> parseObject(const QByteArray& body);

// Decodes each element of an array with T::fromJson; nullopt when any element fails.
template <typename T>
std::optional<QList<T>> decodeArray(const QJsonArray& a) {
    QList<T> out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        auto item = T::fromJson(v);
        if (!item) return std::nullopt;
        out.append(std::move(*item));
    }
    return out;
}

// Parses an answer body that is one JSON object or array.
std::optional<QJsonValue> parseValue(const QByteArray& body);

// Decodes a whole answer body as T through T::fromJson.
template <typename T>
std::optional<T> decodeValue(const QByteArray& body) {
    auto value = parseValue(body);
    if (!value) return std::nullopt;
    return T::fromJson(*value);
}

// Compact JSON bytes of an object.
QByteArray compact(const QJsonObject& object);

}  // namespace orvelle::json

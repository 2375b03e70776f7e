/*
 * Wraps Qt's JSON parser so that callers get either a usable value or nullopt, without handling
 * parse errors themselves, and writes objects back as compact bytes.
 */
#include "services/JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace orvelle::json {

std::optional<QJsonObject> parseObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::optional<QJsonValue> parseValue(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    if (doc.isObject()) return QJsonValue(doc.object());
    if (doc.isArray()) return QJsonValue(doc.array());
    // A top level that is neither object nor array ends as nullopt, so decodeValue doesn't pass a
    // bare number or string to T::fromJson.
    return std::nullopt;
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace orvelle::json

#include "storage/HistoryRecord.h"

#include "core/WireFormat.h"

#include <QJsonDocument>

namespace orvelle::storage {

HistoryRecord::HistoryRecord(QUuid id, QString userID, ReferenceDate timestamp, std::optional<QString> application,
                             QString response, Kind kind, std::optional<LanguageTag> translatedTo,
                             std::optional<QString> original, std::optional<LanguageTag> language)
    : id(id), userID(std::move(userID)), timestamp(timestamp), application(std::move(application)),
      response(std::move(response)), kind(kind), translatedTo(std::move(translatedTo)), original(std::move(original)),
      language(std::move(language)) {}

QString toString(HistoryRecord::Kind kind) {
    return kind == HistoryRecord::Kind::optimised ? QStringLiteral("optimised") : QStringLiteral("dictation");
}

std::optional<HistoryRecord::Kind> historyKindFromString(const QString& text) {
    if (text == u"dictation") return HistoryRecord::Kind::dictation;
    if (text == u"optimised") return HistoryRecord::Kind::optimised;
    return std::nullopt;
}

QString uuidText(const QUuid& id) { return wire::uuidString(id); }

std::optional<QUuid> parseUuid(const QString& text) {
    if (text.size() != 36) return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !isxdigit(c.unicode() < 128 ? char(c.unicode()) : 'g')) return std::nullopt;
    }
    return QUuid::fromString(text);
}

QJsonObject HistoryRecord::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("user_id"), userID);
    o.insert(QStringLiteral("timestamp"), timestamp);
    if (application) o.insert(QStringLiteral("application"), *application);
    o.insert(QStringLiteral("response"), response);
    if (kind == Kind::optimised) o.insert(QStringLiteral("kind"), QStringLiteral("optimised"));
    if (translatedTo) o.insert(QStringLiteral("translated_to"), translatedTo->rawValue);
    if (original) o.insert(QStringLiteral("original"), *original);
    if (language) o.insert(QStringLiteral("language"), language->rawValue);
    return o;
}

namespace {

// A required string; nothing when absent or of another type.
std::optional<QString> requiredString(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue v = o.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

// An optional string: absent or null is none, another type fails the record.
bool optionalString(const QJsonObject& o, QLatin1StringView key, std::optional<QString>& out) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    if (!v.isString()) return false;
    out = v.toString();
    return true;
}

}  // namespace

std::optional<HistoryRecord> HistoryRecord::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    HistoryRecord r;
    auto idText = requiredString(o, QLatin1StringView("id"));
    if (!idText) return std::nullopt;
    auto id = parseUuid(*idText);
    if (!id) return std::nullopt;
    r.id = *id;
    auto user = requiredString(o, QLatin1StringView("user_id"));
    if (!user) return std::nullopt;
    r.userID = *user;
    const QJsonValue ts = o.value(QLatin1StringView("timestamp"));
    if (!ts.isDouble()) return std::nullopt;
    r.timestamp = ts.toDouble();
    auto response = requiredString(o, QLatin1StringView("response"));
    if (!response) return std::nullopt;
    r.response = *response;
    std::optional<QString> translatedTo, language;
    if (!optionalString(o, QLatin1StringView("application"), r.application) ||
        !optionalString(o, QLatin1StringView("translated_to"), translatedTo) ||
        !optionalString(o, QLatin1StringView("original"), r.original) ||
        !optionalString(o, QLatin1StringView("language"), language))
        return std::nullopt;
    if (translatedTo) r.translatedTo = LanguageTag(*translatedTo);
    if (language) r.language = LanguageTag(*language);
    // Lenient on purpose: an unknown kind never makes a record unreadable.
    const QJsonValue kind = o.value(QLatin1StringView("kind"));
    r.kind = kind.isString() && kind.toString() == u"optimised" ? Kind::optimised : Kind::dictation;
    return r;
}

QByteArray encodeHistory(const std::vector<HistoryRecord>& records) {
    QJsonArray array;
    for (const HistoryRecord& r : records) array.append(r.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<HistoryRecord>> decodeHistory(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    const QJsonArray array = doc.array();
    std::vector<HistoryRecord> out;
    out.reserve(size_t(array.size()));
    for (const QJsonValue& v : array) {
        auto r = HistoryRecord::fromJson(v);
        if (!r) return std::nullopt;
        out.push_back(std::move(*r));
    }
    return out;
}

}  // namespace orvelle::storage

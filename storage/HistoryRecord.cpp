#include "storage/HistoryRecord.h"

#include "core/WireFormat.h"
#include "storage/HistoryJsonReader.h"

#include <QJsonDocument>

#include <charconv>
#include <cmath>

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

std::optional<HistoryRecord> HistoryRecord::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    HistoryRecord r;
    bool hasID = false, hasUser = false, hasTimestamp = false, hasResponse = false;
    std::optional<QString> translatedTo, language;
    // One pass over the keys: a history holds thousands of records.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == u"id") {
            if (!v.isString()) return std::nullopt;
            auto id = parseUuid(v.toString());
            if (!id) return std::nullopt;
            r.id = *id;
            hasID = true;
        } else if (key == u"user_id") {
            if (!v.isString()) return std::nullopt;
            r.userID = v.toString();
            hasUser = true;
        } else if (key == u"timestamp") {
            if (!v.isDouble()) return std::nullopt;
            r.timestamp = v.toDouble();
            hasTimestamp = true;
        } else if (key == u"response") {
            if (!v.isString()) return std::nullopt;
            r.response = v.toString();
            hasResponse = true;
        } else if (key == u"kind") {
            // Lenient on purpose: an unknown kind never makes a record unreadable.
            r.kind = v.isString() && v.toString() == u"optimised" ? Kind::optimised : Kind::dictation;
        } else {
            std::optional<QString>* target = key == u"application"     ? &r.application
                                             : key == u"translated_to" ? &translatedTo
                                             : key == u"original"      ? &r.original
                                             : key == u"language"      ? &language
                                                                       : nullptr;
            if (!target || v.isNull()) continue;
            if (!v.isString()) return std::nullopt;
            *target = v.toString();
        }
    }
    if (!hasID || !hasUser || !hasTimestamp || !hasResponse) return std::nullopt;
    if (translatedTo) r.translatedTo = LanguageTag(*translatedTo);
    if (language) r.language = LanguageTag(*language);
    return r;
}

namespace {

// The file's JSON written directly: the history is rewritten whole on every change, and building a
// QJsonObject per record costs several times the cipher and the disk together.
void appendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    out.append('"');
    while (p < end) {
        // Copy the run that needs no escape in one go.
        const char* run = p;
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
        out.append(run, p - run);
        if (p == end) break;
        const char c = *p++;
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default: {
            const char escaped[6] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xf]};
            out.append(escaped, 6);
        }
        }
    }
    out.append('"');
}

void appendKey(QByteArray& out, const char* key) {
    out.append(',');
    out.append('"');
    out.append(key);
    out.append("\":");
}

}  // namespace

std::optional<QByteArray> encodeHistory(const std::vector<HistoryRecord>& records) {
    QByteArray out;
    out.reserve(qsizetype(records.size()) * 400 + 2);
    out.append('[');
    bool first = true;
    for (const HistoryRecord& r : records) {
        if (!std::isfinite(r.timestamp)) return std::nullopt;
        if (!first) out.append(',');
        first = false;
        out.append("{\"id\":\"");
        out.append(uuidText(r.id).toLatin1());
        out.append('"');
        appendKey(out, "user_id");
        appendString(out, r.userID);
        appendKey(out, "timestamp");
        char number[64];
        const auto written = std::to_chars(number, number + sizeof number, r.timestamp);
        out.append(number, written.ptr - number);
        if (r.application) {
            appendKey(out, "application");
            appendString(out, *r.application);
        }
        appendKey(out, "response");
        appendString(out, r.response);
        if (r.kind == HistoryRecord::Kind::optimised) out.append(",\"kind\":\"optimised\"");
        if (r.translatedTo) {
            appendKey(out, "translated_to");
            appendString(out, r.translatedTo->rawValue);
        }
        if (r.original) {
            appendKey(out, "original");
            appendString(out, *r.original);
        }
        if (r.language) {
            appendKey(out, "language");
            appendString(out, r.language->rawValue);
        }
        out.append('}');
    }
    out.append(']');
    return out;
}

std::optional<std::vector<HistoryRecord>> decodeHistory(const QByteArray& json) {
    if (auto fast = detail::readHistoryFast(json)) return fast;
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

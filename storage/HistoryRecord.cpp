/*
 * Converts history records to and from JSON, both one at a time through Qt's objects and as a
 * whole history in bytes. Encoding a history writes UTF-8 straight into a buffer, while decoding
 * tries a fast reader first and falls back to Qt's parser and fromJson(). The field names and the
 * rules for leaving fields out appear in both toJson() and encodeHistoryInto(), so a change to one
 * has to be made in the other and in the reading code.
 */
#include "storage/HistoryRecord.h"

#include "core/ObjectReader.h"
#include "core/WireFormat.h"
#include "platform/Buffers.h"
#include "storage/HistoryJsonReader.h"

#include <QJsonDocument>

#include <algorithm>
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

// Strict, unlike fromJson(): an unknown name gives no value here, while a record with an unknown
// kind is read as dictation.
std::optional<HistoryRecord::Kind> historyKindFromString(const QString& text) {
    if (text == u"dictation") return HistoryRecord::Kind::dictation;
    if (text == u"optimised") return HistoryRecord::Kind::optimised;
    return std::nullopt;
}

QString uuidText(const QUuid& id) { return wire::uuidString(id); }

namespace {

// Read directly: every record of a history carries one.
template <typename Text>
std::optional<QUuid> parseUuidText(const Text& text, auto unitAt) {
    // 32 hex digits and 4 hyphens. With the length and the hyphen places fixed, exactly 32 digits
    // are left, so a successful pass fills all 16 bytes.
    if (text.size() != 36) return std::nullopt;
    char bytes[16];
    int n = 0;
    for (int i = 0; i < 36; ++i) {
        const char16_t c = unitAt(text, i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') return std::nullopt;
            continue;
        }
        int digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else return std::nullopt;
        // Each byte takes two digits, the high half first: for "4b" it is set to 0x40 and then
        // becomes 0x4B.
        if (n % 2 == 0) bytes[n / 2] = char(digit << 4);
        else bytes[n / 2] = char(bytes[n / 2] | digit);
        ++n;
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

}  // namespace

std::optional<QUuid> parseUuid(const QString& text) {
    return parseUuidText(text, [](const QString& t, int i) { return char16_t(t[i].unicode()); });
}

// The cast to unsigned char keeps bytes from 0x80 up from turning negative when widened. They then
// fail the digit test like any other wrong character.
std::optional<QUuid> parseUuid(QByteArrayView text) {
    return parseUuidText(text, [](QByteArrayView t, int i) { return char16_t(static_cast<unsigned char>(t[i])); });
}

QJsonObject HistoryRecord::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("user_id"), userID);
    o.insert(QStringLiteral("timestamp"), timestamp);
    if (application) o.insert(QStringLiteral("application"), *application);
    o.insert(QStringLiteral("response"), response);
    // Dictation is the default when reading, so only the other kind is written.
    if (kind == Kind::optimised) o.insert(QStringLiteral("kind"), QStringLiteral("optimised"));
    if (translatedTo) o.insert(QStringLiteral("translated_to"), translatedTo->rawValue);
    if (original) o.insert(QStringLiteral("original"), *original);
    if (language) o.insert(QStringLiteral("language"), language->rawValue);
    return o;
}

std::optional<HistoryRecord> HistoryRecord::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    json::ObjectReader o(value.toObject());
    const auto id = parseUuid(o.string(QStringLiteral("id")));
    // Built even when the id or another field is bad, with a null id standing in. The record must
    // not leave this function before the check below.
    HistoryRecord r(id.value_or(QUuid()), o.string(QStringLiteral("user_id")), o.number(QStringLiteral("timestamp")),
                    o.optString(QStringLiteral("application")), o.string(QStringLiteral("response")), Kind::dictation,
                    o.optString(QStringLiteral("translated_to")).transform([](QString s) { return LanguageTag(s); }),
                    o.optString(QStringLiteral("original")),
                    o.optString(QStringLiteral("language")).transform([](QString s) { return LanguageTag(s); }));
    if (!o.ok() || !id) return std::nullopt;
    // Lenient on purpose: an unknown kind never makes a record unreadable.
    const QJsonValue kind = o.raw().value(QLatin1StringView("kind"));
    if (kind.isString() && kind.toString() == u"optimised") r.kind = Kind::optimised;
    return r;
}

namespace {

// The file's JSON written directly: the history is rewritten whole on every change, and building a
// QJsonObject per record costs several times the cipher and the disk together.
// UTF-16 to UTF-8 straight into the output, escaping as JSON requires; a lone surrogate becomes U+FFFD
// (as in Qt's own conversion).
void appendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const qsizetype start = out.size();
    // Pointer writes below have no bounds check, so room for the worst case must exist first. A
    // text of two units reserves 2 + 12 bytes; if it is an "a" and a line feed, 5 are used and the
    // rest is cut off at the end.
    platform::resizeBuffer(out, start + 2 + text.size() * 6);  // the longest form of one UTF-16 unit is six bytes
    // Taken after the resize, which may move the buffer.
    char* w = out.data() + start;
    *w++ = '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                *w++ = '\\';
                *w++ = char(c);
            } else if (c >= 0x20) {
                *w++ = char(c);
            } else if (c == '\n' || c == '\r' || c == '\t') {
                *w++ = '\\';
                *w++ = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
            } else {
                const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
                memcpy(w, escaped, 6);
                w += 6;
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A pair is joined into one code point: D83D DC69 gives 0x10000 + 0xF400 + 0x69 =
            // 0x1F469. The second unit is consumed only when it completes a pair, so whatever
            // follows a lone surrogate is still written.
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
            else c = 0xFFFD;
        }
        // The branches write all bytes but the last, which the shared line after them adds. U+00E9
        // becomes C3 here and A9 there.
        if (c < 0x800) {
            *w++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *w++ = char(0xE0 | (c >> 12));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *w++ = char(0xF0 | (c >> 18));
            *w++ = char(0x80 | ((c >> 12) & 0x3F));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *w++ = char(0x80 | (c & 0x3F));
    }
    *w++ = '"';
    out.resize(w - out.constData());
}

// The upper-case 8-4-4-4-12 form, written in place.
void appendUuid(QByteArray& out, const QUuid& id) {
    static const char hex[] = "0123456789ABCDEF";
    // The RFC 4122 bytes are in the order of the printed digits, so they can be written from first
    // to last.
    const QByteArray raw = id.toRfc4122();
    char text[36];
    int w = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[w++] = '-';
        const auto byte = static_cast<unsigned char>(raw[i]);
        text[w++] = hex[byte >> 4];
        text[w++] = hex[byte & 0xf];
    }
    out.append(text, 36);
}

// Starts with a comma, so it fits only after an earlier field; the id is therefore written by
// hand. The key is not escaped and must be plain text.
void appendKey(QByteArray& out, const char* key) {
    out.append(',');
    out.append('"');
    out.append(key);
    out.append("\":");
}

}  // namespace

std::optional<QByteArray> encodeHistory(const std::vector<HistoryRecord>& records) {
    QByteArray out;
    if (!encodeHistoryInto(records, out)) return std::nullopt;
    return out;
}

// On false, out holds an unfinished array and must not be used.
bool encodeHistoryInto(const std::vector<HistoryRecord>& records, QByteArray& out) {
    out.resize(0);
    // 400 bytes a record is an estimate that saves repeated growth, not a limit. A larger capacity
    // from an earlier call is kept.
    out.reserve(std::max(out.capacity(), qsizetype(records.size()) * 400 + 2));
    out.append('[');
    bool first = true;
    for (const HistoryRecord& r : records) {
        // JSON has no form for NaN or infinity, so one such timestamp fails the whole encoding.
        if (!std::isfinite(r.timestamp)) return false;
        if (!first) out.append(',');
        first = false;
        out.append("{\"id\":\"");
        appendUuid(out, r.id);
        out.append('"');
        appendKey(out, "user_id");
        appendString(out, r.userID);
        appendKey(out, "timestamp");
        char number[64];
        // Writes the shortest digits that read back as the same double, at most 24 characters. No
        // terminator is added, so the length comes from the returned pointer.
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
    return true;
}

std::optional<std::vector<HistoryRecord>> decodeHistory(const QByteArray& json) {
    // An empty history is still a value and returns here. Only when the fast reader gives no
    // result does the slower parser decide whether the bytes are valid.
    if (auto fast = detail::readHistoryFast(json)) return fast;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    const QJsonArray array = doc.array();
    std::vector<HistoryRecord> out;
    out.reserve(size_t(array.size()));
    for (const QJsonValue& v : array) {
        auto r = HistoryRecord::fromJson(v);
        // One bad record fails the whole history, so a caller never receives a silently shortened
        // list.
        if (!r) return std::nullopt;
        out.push_back(std::move(*r));
    }
    return out;
}

}  // namespace orvelle::storage

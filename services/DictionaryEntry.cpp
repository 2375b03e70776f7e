/*
 * Turns JSON values into typed dictionary records, all or nothing. Each fromJson refuses a value
 * that is not an object, reads its fields through an ObjectReader and asks ok() once after the
 * reads, so a partly read record is not returned. A page decodes its entries as an array of the
 * same entry type. The last-used time stays as text in the entry and is parsed on request.
 */
#include "services/DictionaryEntry.h"

#include "core/WireFormat.h"
#include "services/JsonReader.h"

namespace orvelle::services {

std::optional<QDateTime> DictionaryEntry::lastUsedDate() const {
    if (!lastUsedAt) return std::nullopt;
    return wire::parseInternetDateTime(*lastUsedAt);
}

std::optional<DictionaryEntry> DictionaryEntry::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    DictionaryEntry e;
    e.id = r.string(QStringLiteral("id"));
    e.word = r.string(QStringLiteral("word"));
    e.replacement = r.optString(QStringLiteral("replacement"));
    e.kind = r.string(QStringLiteral("kind"));
    e.source = r.string(QStringLiteral("source"));
    e.heardAs = r.optString(QStringLiteral("heard_as"));
    e.timesUsed = r.integer(QStringLiteral("times_used"));
    e.lastUsedAt = r.optString(QStringLiteral("last_used_at"));
    e.sentToSpeechModel = r.boolean(QStringLiteral("sent_to_speech_model"));
    if (!r.ok()) return std::nullopt;
    return e;
}

std::optional<DictionaryPage> DictionaryPage::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    DictionaryPage p;
    auto words = json::decodeArray<DictionaryEntry>(r.array(QStringLiteral("words")));
    p.total = r.integer(QStringLiteral("total"));
    p.nextCursor = r.optString(QStringLiteral("next_cursor"));
    // The array decode reports its own failure through words, apart from the reader's verdict, so
    // both are tested before words is dereferenced below.
    if (!r.ok() || !words) return std::nullopt;
    p.words = std::move(*words);
    return p;
}

std::optional<DictionaryProfile> DictionaryProfile::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    DictionaryProfile p{r.string(QStringLiteral("persona"))};
    if (!r.ok()) return std::nullopt;
    return p;
}

}  // namespace orvelle::services

/*
 * Decodes a persona and its nested items from JSON, and answers a few questions about the result.
 * Each decoder rejects anything but an object, reads its fields through one ObjectReader, and asks
 * that reader once at the end whether all went well. A bad nested item is reported to the outer
 * reader, so it rejects the whole persona instead of leaving a gap.
 */
#include "services/Persona.h"

#include "core/WireFormat.h"
#include "services/JsonReader.h"

namespace orvelle::services {

// "Ok" and "OK" both pass; the default status "unknown" does not.
bool Persona::Source::isOK() const { return status.toLower() == u"ok"; }

bool Persona::isEmpty() const {
    return keyterms.isEmpty() && people.isEmpty() && projects.isEmpty() && jargon.isEmpty() && tones.isEmpty();
}

// The text is kept as received and parsed on demand, so an unreadable date gives no value here but
// does not reject the persona.
std::optional<QDateTime> Persona::updatedDate() const { return wire::parseInternetDateTime(updatedAt); }

std::optional<Persona::Person> Persona::Person::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    Person p{r.string(QStringLiteral("name")), r.optString(QStringLiteral("relation"))};
    if (!r.ok()) return std::nullopt;
    return p;
}

std::optional<Persona::Tone> Persona::Tone::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    Tone t;
    t.name = r.string(QStringLiteral("name"));
    // value_or gives a missing key and a null key the same default.
    t.description = r.optString(QStringLiteral("description")).value_or(QString());
    t.evidenceCount = r.optInteger(QStringLiteral("evidence_count")).value_or(0);
    t.thin = r.optBoolean(QStringLiteral("thin")).value_or(false);
    t.origin = r.optString(QStringLiteral("origin")).value_or(QString());
    t.rules = r.optString(QStringLiteral("rules")).value_or(QString());
    if (!r.ok()) return std::nullopt;
    return t;
}

std::optional<Persona::Source> Persona::Source::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    Source s;
    s.name = r.string(QStringLiteral("name"));
    s.status = r.optString(QStringLiteral("status")).value_or(QStringLiteral("unknown"));
    s.itemCount = r.optInteger(QStringLiteral("item_count")).value_or(0);
    s.detail = r.optString(QStringLiteral("detail"));
    if (!r.ok()) return std::nullopt;
    return s;
}

namespace {
// Reads a list that may be absent, which gives an empty list. One unreadable item fails the whole
// list: a tone holding only a description has no name, so it marks the reader as failed.
template <typename T>
QList<T> optionalList(json::ObjectReader& r, const QString& key) {
    auto a = r.optArray(key);
    if (!a) return {};
    auto items = json::decodeArray<T>(*a);
    if (!items) {
        // The empty list returned next is not mistaken for real data, because the caller checks
        // the reader before it hands out the persona.
        r.fail(QStringLiteral("key \"%1\" holds an unreadable item").arg(key));
        return {};
    }
    return *items;
}
}  // namespace

std::optional<Persona> Persona::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    Persona p;
    p.userID = r.string(QStringLiteral("user_id"));
    p.schemaVersion = r.optInteger(QStringLiteral("schema_version")).value_or(0);
    p.personaVersion = r.optInteger(QStringLiteral("persona_version")).value_or(0);
    p.updatedAt = r.optString(QStringLiteral("updated_at")).value_or(QString());
    p.displayName = r.optString(QStringLiteral("display_name"));
    p.scenario = r.optString(QStringLiteral("scenario"));
    p.keyterms = r.optStringArray(QStringLiteral("keyterms")).value_or(QStringList());
    p.people = optionalList<Person>(r, QStringLiteral("people"));
    p.projects = r.optStringArray(QStringLiteral("projects")).value_or(QStringList());
    p.jargon = r.optStringArray(QStringLiteral("jargon")).value_or(QStringList());
    p.tones = optionalList<Tone>(r, QStringLiteral("tones"));
    p.sources = optionalList<Source>(r, QStringLiteral("sources"));
    if (auto trimmed = r.optObject(QStringLiteral("trimmed"))) {
        for (auto it = trimmed->begin(); it != trimmed->end(); ++it) {
            // Each value must be an integer: {"keyterms":4} is stored as 4. The first bad value
            // ends the loop, and the entries already copied are discarded with the persona.
            auto n = json::integer(it.value());
            if (!n) {
                r.fail(QStringLiteral("key \"trimmed\" holds a value that is not an integer"));
                break;
            }
            p.trimmed.insert(it.key(), *n);
        }
    }
    p.sizeBytes = r.optInteger(QStringLiteral("size_bytes")).value_or(0);
    // This check must follow the last read, since any of the reads above may have failed.
    if (!r.ok()) return std::nullopt;
    return p;
}

}  // namespace orvelle::services

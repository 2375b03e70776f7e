/*
 * Gives typed access to a few entries of a free-form configuration and converts the whole document
 * to and from JSON. The getters interpret the stored values each time they are called and hold no
 * copy, so config is the only state. Values of an unexpected type are mostly treated as absent
 * instead of failing the document. Setters touch only the entries they are responsible for, which
 * lets unknown ones survive a read and save.
 */
#include "services/Preferences.h"

#include "services/JsonReader.h"

#include <QJsonObject>

namespace orvelle::services {

namespace {
const QString kTone = QStringLiteral("tone");
const QString kLanguages = QStringLiteral("languages");
const QString kStyles = QStringLiteral("language_styles");
const QString kTargets = QStringLiteral("translate_targets");
const QString kTranslateTo = QStringLiteral("translate_to");
const QString kTranslateOn = QStringLiteral("translate_on");
const QString kLanguage = QStringLiteral("language");
const QString kPolish = QStringLiteral("polish");

// Null means the key is missing. The pointer leads into the map itself, so it must not be kept
// past a change to that map.
const JSONValue* entry(const JSONObject& config, const QString& key) {
    auto it = config.find(key);
    return it == config.end() ? nullptr : &it->second;
}

// A missing key and a value that is not a string look the same to the caller.
std::optional<QString> stringEntry(const JSONObject& config, const QString& key) {
    const JSONValue* v = entry(config, key);
    return v ? v->stringValue() : std::nullopt;
}

// Other element types are skipped: ["en", 5, "de"] gives "en" and "de".
QStringList stringsOf(const JSONValue::Array& a) {
    QStringList out;
    for (const JSONValue& e : a)
        if (auto s = e.stringValue()) out.append(*s);
    return out;
}

JSONValue stringArray(const QStringList& list) {
    JSONValue::Array a;
    for (const QString& s : list) a.append(JSONValue::string(s));
    return JSONValue::array(std::move(a));
}

// The number is dereferenced only after isNumber() has passed. Exactly 1 counts as true, so 0 and
// 2 are both false.
bool isOne(const JSONValue& v) { return v.isNumber() && *v.numberValue() == 1; }
}  // namespace

// A tone exists only if the entry is an object with a string name; the origin and the default flag
// have fallbacks.
std::optional<Preferences::StoredTone> Preferences::tone() const {
    const JSONValue* v = entry(config, kTone);
    if (!v) return std::nullopt;
    auto object = v->objectValue();
    if (!object) return std::nullopt;
    auto name = stringEntry(*object, QStringLiteral("name"));
    if (!name) return std::nullopt;
    StoredTone t;
    t.name = *name;
    t.origin = stringEntry(*object, QStringLiteral("origin")).value_or(QStringLiteral("preset"));
    if (const JSONValue* d = entry(*object, QStringLiteral("default"))) {
        // The flag may be stored as a boolean or as a number, so true and 1 both set it. Anything
        // else, such as a string, leaves it false.
        if (d->kind() == JSONValue::Kind::boolean) t.isDefault = *d->boolValue();
        else t.isDefault = isOne(*d);
    }
    return t;
}

void Preferences::setTone(const QString& name, const QString& origin) {
    // Replaces the whole entry, so a stored "default" flag is lost and tone() then reads it as
    // false.
    config[kTone] = JSONValue::object({{QStringLiteral("name"), JSONValue::string(name)},
                                       {QStringLiteral("origin"), JSONValue::string(origin)}});
}

std::optional<QString> Preferences::language() const { return stringEntry(config, kLanguage); }

void Preferences::setLanguage(const std::optional<QString>& value) {
    // No value removes the key instead of storing a null.
    if (value) config[kLanguage] = JSONValue::string(*value);
    else config.erase(kLanguage);
}

// The language list decides whether there are settings at all: if it is missing, not an array or
// holds no strings, the result is empty even when the translation entries are present.
std::optional<Preferences::LanguageSettings> Preferences::languageSettings() const {
    const JSONValue* languagesEntry = entry(config, kLanguages);
    if (!languagesEntry) return std::nullopt;
    auto languagesArray = languagesEntry->arrayValue();
    if (!languagesArray) return std::nullopt;
    LanguageSettings s;
    s.languages = stringsOf(*languagesArray);
    if (s.languages.isEmpty()) return std::nullopt;
    if (const JSONValue* styles = entry(config, kStyles)) {
        if (auto o = styles->objectValue())
            for (const auto& [k, v] : *o)
                if (auto str = v.stringValue()) s.styles.insert(k, *str);
    }
    QStringList stored;
    if (const JSONValue* targets = entry(config, kTargets))
        if (auto a = targets->arrayValue()) stored = stringsOf(*a);
    // With targets ["de", "fr"] and no translate_to, the target becomes "de". With neither stored,
    // the list becomes ["en"] and the target "en".
    s.translateTargets = stored.isEmpty() ? QStringList{QStringLiteral("en")} : stored;
    if (auto to = stringEntry(config, kTranslateTo)) s.translateTo = *to;
    else s.translateTo = stored.isEmpty() ? QStringLiteral("en") : stored.first();
    if (const JSONValue* on = entry(config, kTranslateOn)) {
        if (on->kind() == JSONValue::Kind::boolean) s.translateOn = *on->boolValue();
        else s.translateOn = isOne(*on);
    }
    return s;
}

void Preferences::setLanguageSettings(const std::optional<LanguageSettings>& value) {
    if (!value) {
        // All five entries go together, so no translation or style entry outlives the language
        // list.
        for (const QString& key : {kLanguages, kStyles, kTargets, kTranslateTo, kTranslateOn}) config.erase(key);
        return;
    }
    // An entry is written only when it is missing or reads differently, so a value stored in another form
    // (1 for true, a style this program does not know) stays as the service sent it.
    const auto current = languageSettings();
    // The contains check is needed because a missing entry can read as equal through its fallback:
    // absent targets read as ["en"], so saving ["en"] would otherwise never store them.
    const auto put = [this](const QString& key, bool same, JSONValue v) {
        if (!same || !config.contains(key)) config[key] = std::move(v);
    };
    put(kLanguages, current && current->languages == value->languages, stringArray(value->languages));
    JSONObject styles;
    for (auto it = value->styles.begin(); it != value->styles.end(); ++it)
        styles.emplace(it.key(), JSONValue::string(it.value()));
    // Styles are compared as read, without the values that are not strings. A change to any style
    // rewrites the whole object and drops those values.
    put(kStyles, current && current->styles == value->styles, JSONValue::object(std::move(styles)));
    put(kTargets, current && current->translateTargets == value->translateTargets, stringArray(value->translateTargets));
    put(kTranslateTo, current && current->translateTo == value->translateTo, JSONValue::string(value->translateTo));
    put(kTranslateOn, current && current->translateOn == value->translateOn, JSONValue::boolean(value->translateOn));
}

std::optional<bool> Preferences::polish() const {
    const JSONValue* v = entry(config, kPolish);
    if (!v) return std::nullopt;
    // Only booleans and numbers are passed on to boolValue(); any other type counts as no setting.
    if (v->kind() != JSONValue::Kind::boolean && !v->isNumber()) return std::nullopt;
    return v->boolValue();
}

void Preferences::setPolish(std::optional<bool> value) {
    if (value) config[kPolish] = JSONValue::boolean(*value);
    else config.erase(kPolish);
}

std::optional<Preferences> Preferences::fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    json::ObjectReader r(v.toObject());
    Preferences p;
    p.userID = r.optString(QStringLiteral("user_id")).value_or(QString());
    if (auto config = r.optObject(QStringLiteral("config"))) {
        // Every entry is copied, including those without a typed view, so that toJson() can write
        // them back.
        for (auto it = config->begin(); it != config->end(); ++it)
            p.config.emplace(it.key(), JSONValue::fromJson(it.value()));
    }
    if (!r.ok()) return std::nullopt;
    return p;
}

QJsonObject Preferences::toJson() const {
    return QJsonObject{{QStringLiteral("user_id"), userID},
                       {QStringLiteral("config"), JSONValue::object(config).toJson()}};
}

// Only the configuration is sent; the user id is left out, unlike in toJson().
QByteArray preferencesSaveBody(const JSONObject& config) {
    // Qt keeps object members sorted by key, at every depth.
    return json::compact(QJsonObject{{QStringLiteral("config"), JSONValue::object(config).toJson()}});
}

}  // namespace orvelle::services

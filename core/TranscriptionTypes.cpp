/*
 * Equality, hashing and name conversion for the values that describe an utterance's request and
 * its transcript events. Strings are compared through text::equal instead of QString's own ==, so
 * canonically equivalent spellings count as the same text; the tag hash and the style map
 * comparison go through a canonical form to agree with that. The mode names returned here are also
 * the ones parsing matches against, so writing and reading cannot drift apart.
 */
#include "core/TranscriptionTypes.h"

#include "core/Text.h"

namespace orvelle {

namespace {

bool equalOptionalText(const std::optional<QString>& a, const std::optional<QString>& b) {
    // Absent and present-but-empty are different values. Once presence is known to match, testing
    // a alone is enough before both are dereferenced.
    if (a.has_value() != b.has_value()) return false;
    return !a || text::equal(*a, *b);
}

bool equalTextLists(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!text::equal(a[i], b[i])) return false;
    return true;
}

// QMap orders and matches keys by code unit, so U+00E9 and e + U+0301 would be two different
// languages without this rebuild. If one map holds both spellings, they merge and the value
// visited last stays.
QMap<QString, QString> canonicalMap(const QMap<QString, QString>& m) {
    QMap<QString, QString> out;
    for (auto it = m.cbegin(); it != m.cend(); ++it) out.insert(text::canonical(it.key()), text::canonical(it.value()));
    return out;
}

}  // namespace

bool operator==(const LanguageTag& a, const LanguageTag& b) { return text::equal(a.rawValue, b.rawValue); }

// Equal tags must hash alike, so this hashes the canonical form and not the raw code units.
std::size_t qHash(const LanguageTag& tag, std::size_t seed) { return text::canonicalHash(tag.rawValue) ^ seed; }

QString toString(UtteranceMode mode) {
    switch (mode) {
    case UtteranceMode::dictate: return QStringLiteral("dictate");
    case UtteranceMode::optimise: return QStringLiteral("optimise");
    case UtteranceMode::translate: return QStringLiteral("translate");
    }
    return {};
}

std::optional<UtteranceMode> enumFromString(QStringView text, std::type_identity<UtteranceMode>) {
    // A new mode must be added to this list as well as to toString, or its name will not parse.
    for (auto m : {UtteranceMode::dictate, UtteranceMode::optimise, UtteranceMode::translate})
        if (text == toString(m)) return m;
    return std::nullopt;
}

const TranscriptionConfig& TranscriptionConfig::defaultConfig() {
    static const TranscriptionConfig config;
    return config;
}

bool operator==(const TranscriptionConfig& a, const TranscriptionConfig& b) {
    if (a.targetLanguage != b.targetLanguage || a.languageHint != b.languageHint || a.mode != b.mode) return false;
    if (!equalOptionalText(a.targetApp, b.targetApp) || !equalOptionalText(a.selection, b.selection)) return false;
    if (!equalTextLists(a.languages, b.languages)) return false;
    // Identical maps are the cheap case; the canonical copies are built only when the raw
    // comparison fails.
    if (a.languageStyles == b.languageStyles) return true;
    return canonicalMap(a.languageStyles) == canonicalMap(b.languageStyles);
}

bool operator==(const PartialTranscript& a, const PartialTranscript& b) {
    return a.sequence == b.sequence && text::equal(a.text, b.text);
}

bool operator==(const FinalTranscript& a, const FinalTranscript& b) {
    return text::equal(a.text, b.text) && a.language == b.language && a.translatedTo == b.translatedTo &&
           equalOptionalText(a.original, b.original) && a.cleanupFailed == b.cleanupFailed;
}

bool operator==(const TransportError& a, const TransportError& b) {
    return a.kind_ == b.kind_ && text::equal(a.message_, b.message_);
}

QString toString(TransportError::Kind kind) {
    using K = TransportError::Kind;
    switch (kind) {
    case K::serverError: return QStringLiteral("serverError");
    case K::rateLimited: return QStringLiteral("rateLimited");
    case K::badRequest: return QStringLiteral("badRequest");
    case K::connectionFailed: return QStringLiteral("connectionFailed");
    case K::tokenExpired: return QStringLiteral("tokenExpired");
    case K::cancelled: return QStringLiteral("cancelled");
    case K::speechServiceLost: return QStringLiteral("speechServiceLost");
    case K::overloaded: return QStringLiteral("overloaded");
    case K::serverDraining: return QStringLiteral("serverDraining");
    }
    return {};
}

}  // namespace orvelle

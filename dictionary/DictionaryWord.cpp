/*
 * Translates between the service's dictionary entries and the values the views show. fromEntry
 * composes a word's text and gets its source and category from the lookups here; the same category
 * table serves the way back to a service kind. Each sort order has a name that can be read back, a
 * service key and a direction.
 */
#include "dictionary/DictionaryWord.h"

namespace orvelle::dictionary {

namespace {
// Read in both directions, so titles and kinds must each stay unique. The kind "word" is not
// listed and gives no category.
constexpr std::pair<const char16_t*, const char16_t*> kCategories[] = {
    {u"People", u"person"}, {u"Projects", u"project"}, {u"Jargon", u"jargon"}};
}

// The comparison is exact, case included: "Slack" would become an other source that keeps its
// text.
DictionaryWord::Source DictionaryWord::Source::fromService(const QString& text) {
    using K = Kind;
    if (text == u"slack") return of(K::slack);
    if (text == u"gmail") return of(K::gmail);
    if (text == u"calendar") return of(K::calendar);
    if (text == u"drive") return of(K::drive);
    if (text == u"dictation") return of(K::dictation);
    if (text == u"system" || text == u"system_learned") return of(K::systemLearned);
    if (text == u"user" || text == u"user_added") return of(K::userAdded);
    return other(text);
}

DictionaryWord DictionaryWord::fromEntry(const services::DictionaryEntry& entry) {
    DictionaryWord w;
    w.id = entry.id;
    // A present replacement wins even when empty: the entry says it replaces the word.
    if (entry.replacement) w.word = entry.word + QStringLiteral(" \u2192 ") + *entry.replacement;
    else if (entry.heardAs) w.word = entry.word + QStringLiteral(" \u2190 ") + *entry.heardAs;
    else w.word = entry.word;
    w.lastUsed = entry.lastUsedDate();
    w.source = Source::fromService(entry.source);
    w.timesUsed = entry.timesUsed;
    w.category = categoryForKind(entry.kind);
    return w;
}

std::optional<QString> categoryForKind(const QString& kind) {
    for (const auto& [category, k] : kCategories)
        if (kind == QStringView(k)) return QString::fromUtf16(category);
    return std::nullopt;
}

// No category and an unlisted one, such as "Organisation", give the same empty result.
std::optional<QString> kindForCategory(const std::optional<QString>& category) {
    if (!category) return std::nullopt;
    for (const auto& [c, kind] : kCategories)
        if (*category == QStringView(c)) return QString::fromUtf16(kind);
    return std::nullopt;
}

// enumFromString compares against these names, so they must differ from each other.
QString toString(DictionarySort sort) {
    switch (sort) {
    case DictionarySort::recent: return QStringLiteral("recent");
    case DictionarySort::mostUsed: return QStringLiteral("mostUsed");
    case DictionarySort::alphabetical: return QStringLiteral("alphabetical");
    case DictionarySort::added: return QStringLiteral("added");
    case DictionarySort::kind: break;
    }
    return QStringLiteral("kind");
}

std::optional<DictionarySort> enumFromString(QStringView text, std::type_identity<DictionarySort>) {
    for (DictionarySort s : allDictionarySorts)
        if (toString(s) == text) return s;
    return std::nullopt;
}

// Keep in step with isAscending: the two orders that share the key "word" are the ascending ones.
QString serviceSortKey(DictionarySort sort) {
    switch (sort) {
    case DictionarySort::recent: return QStringLiteral("last_used");
    case DictionarySort::mostUsed: return QStringLiteral("times_used");
    case DictionarySort::added: return QStringLiteral("added");
    case DictionarySort::alphabetical:
    case DictionarySort::kind: break;  // the kind grouping is done over the alphabetical list
    }
    return QStringLiteral("word");
}

bool isAscending(DictionarySort sort) { return sort == DictionarySort::alphabetical || sort == DictionarySort::kind; }

}  // namespace orvelle::dictionary

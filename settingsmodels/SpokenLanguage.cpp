/*
 * Builds the catalogue of spoken languages and matches locale identifiers against it. The code
 * list decides which languages exist; each code is joined with its English name, its native name
 * from ICU and its writing styles, and the result is sorted by name. The catalogue is built on
 * first use and then kept, and find() and systemLanguages() both read from it. The override and
 * style tables are set up during static initialisation, so code in another file must not ask for
 * the catalogue from a static initialiser of its own.
 */
#include "settingsmodels/SpokenLanguage.h"

#include "core/Text.h"

#include <QHash>
#include <QLocale>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace orvelle::settingsmodels {

namespace {

const QHash<QString, QString>& englishNames() {
    static const QHash<QString, QString> names{
        {"ar", "Arabic"},     {"bg", "Bulgarian"}, {"ca", "Catalan"},    {"zh", "Chinese"},
        {"hr", "Croatian"},   {"cs", "Czech"},     {"nl", "Dutch"},      {"en", "English"},
        {"fi", "Finnish"},    {"fr", "French"},    {"de", "German"},     {"el", "Greek"},
        {"he", "Hebrew"},     {"hu", "Hungarian"}, {"id", "Indonesian"}, {"it", "Italian"},
        {"ja", "Japanese"},   {"ko", "Korean"},    {"lt", "Lithuanian"}, {"no", "Norwegian"},
        {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},
        {"sk", "Slovak"},     {"es", "Spanish"},   {"sv", "Swedish"},    {"th", "Thai"},
        {"tr", "Turkish"},    {"uk", "Ukrainian"}, {"vi", "Vietnamese"},
    };
    return names;
}

// These win over the table above and over ICU, but only inside the catalogue: englishName("zh")
// still answers "Chinese", while the entry is called "Mandarin".
const QHash<QString, QString> nameOverrides{{"zh", "Mandarin"}};
const QHash<QString, QString> nativeOverrides{{"zh", QString::fromUtf8("普通话")}};
const QHash<QString, QStringList> stylesByLanguage{
    {"zh", {"Simplified", "Traditional"}},
    {"en", {"US spelling", "UK spelling"}},
    {"pt", {"Brazil", "Portugal"}},
    {"es", {"Latin America", "Spain"}},
};

// Both libraries store UTF-16, so the units are copied without conversion. The length is passed
// along because ICU's buffer need not end in a null.
QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// Plain character order: canonical forms compared scalar by scalar (UTF-8 byte order is scalar order).
bool scalarLess(const QString& a, const QString& b) {
    // Comparing the QStrings directly would go by UTF-16 units, where a character above U+FFFF
    // starts with a surrogate and sorts before U+FFFD.
    return text::canonical(a).toUtf8() < text::canonical(b).toUtf8();
}

QList<SpokenLanguage> buildCatalogue() {
    QList<SpokenLanguage> out;
    for (const QString& code : SpokenLanguage::codes()) {
        SpokenLanguage entry;
        entry.id = code;
        if (auto o = nameOverrides.constFind(code); o != nameOverrides.constEnd()) entry.name = *o;
        else if (auto english = SpokenLanguage::englishName(code)) entry.name = *english;
        else continue;
        std::optional<QString> native;
        if (auto o = nativeOverrides.constFind(code); o != nativeOverrides.constEnd()) native = *o;
        else native = SpokenLanguage::nativeDisplayName(code);
        // A native name equal to the English one is left out so that it is not shown twice: "en"
        // gets none, while "fr" keeps its French name.
        if (native && !text::equalIgnoringCase(*native, entry.name)) entry.native = native;
        entry.styles = SpokenLanguage::stylesOf(code);
        out.append(entry);
    }
    // Sorting comes after the overrides are applied, so "zh" stands under "Mandarin", between
    // Lithuanian and Norwegian, and not among the names with C.
    std::stable_sort(out.begin(), out.end(),
                     [](const SpokenLanguage& a, const SpokenLanguage& b) { return scalarLess(a.name, b.name); });
    return out;
}

}  // namespace

const QStringList& SpokenLanguage::codes() {
    static const QStringList list{"ar", "bg", "ca", "zh", "hr", "cs", "nl", "en", "fi", "fr", "de",
                                  "el", "he", "hu", "id", "it", "ja", "ko", "lt", "no", "pl", "pt",
                                  "ro", "ru", "sk", "es", "sv", "th", "tr", "uk", "vi"};
    return list;
}

std::optional<QString> SpokenLanguage::englishName(const QString& code) {
    const auto it = englishNames().constFind(code);
    if (it == englishNames().constEnd()) return std::nullopt;
    return *it;
}

std::optional<QString> SpokenLanguage::nativeDisplayName(const QString& code) {
    // The byte array needs a name of its own because constData() points into it while the locale
    // is being built.
    const QByteArray id = code.toLatin1();
    const icu::Locale locale(id.constData());
    if (locale.isBogus()) return std::nullopt;
    icu::UnicodeString name;
    // Passing the locale as its own display locale is what yields the name in the language itself.
    locale.getDisplayLanguage(locale, name);
    const QString result = fromIcu(name);
    // ICU answers with the code itself when its data has no name.
    if (result.isEmpty() || result == code) return std::nullopt;
    return result;
}

// A code without styles gives an empty list, not an error.
QStringList SpokenLanguage::stylesOf(const QString& code) { return stylesByLanguage.value(code); }

const QList<SpokenLanguage>& SpokenLanguage::catalogue() {
    static const QList<SpokenLanguage> list = buildCatalogue();
    return list;
}

std::optional<SpokenLanguage> SpokenLanguage::find(const QString& code) {
    for (const auto& entry : catalogue())
        if (entry.id == code) return entry;
    return std::nullopt;
}

QList<SpokenLanguage> systemLanguages(const QStringList& localeIdentifiers) {
    QStringList seen;
    QList<SpokenLanguage> out;
    for (const QString& identifier : localeIdentifiers) {
        const QByteArray id = identifier.toLatin1();
        const icu::Locale locale(id.constData());
        // Taking only the language part drops region and script, so "en-US" and "en-GB" both
        // become "en" and the second is skipped as seen.
        const QString code = QString::fromLatin1(locale.getLanguage());
        if (code.isEmpty() || seen.contains(code)) continue;
        // The code is noted before the lookup, so one without an entry, such as "da", is also
        // looked up just once.
        seen.append(code);
        if (auto entry = SpokenLanguage::find(code)) out.append(*entry);
    }
    return out;
}

// The list may name one language several times with different regions; systemLanguages() reduces
// it to one entry for each language.
QStringList preferredLocaleIdentifiers() { return QLocale::system().uiLanguages(); }

}  // namespace orvelle::settingsmodels

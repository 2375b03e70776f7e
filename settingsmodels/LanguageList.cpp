/*
 * Turns language codes into catalogue entries and those into one readable phrase, and decides from
 * a list's size whether a code may be toggled, without keeping any state.
 */
#include "settingsmodels/LanguageList.h"

namespace orvelle::settingsmodels {

QString LanguageList::phrase(const QStringList& names) {
    if (names.isEmpty()) return {};
    if (names.size() == 1) return names.first();
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QList<SpokenLanguage> LanguageList::entriesOf(const QStringList& codes) {
    QList<SpokenLanguage> out;
    for (const QString& code : codes)
        if (auto entry = SpokenLanguage::find(code)) out.append(*entry);
    return out;
}

QString LanguageList::summaryOf(const QStringList& codes) {
    QStringList names;
    for (const auto& entry : entriesOf(codes)) names.append(entry.name);
    return phrase(names);
}

bool LanguageList::canToggleIn(const QStringList& codes, const QString& code) {
    // With one code left the answer for that code is no; with five, a sixth is refused while the
    // five can still go.
    if (codes.contains(code)) return codes.size() > 1;
    return codes.size() < maximum;
}

}  // namespace orvelle::settingsmodels

/*
 * Turns lists of language codes into catalogue entries and readable phrases, and decides whether a
 * code may be switched. Codes the catalogue lacks are dropped and the order is kept.
 */
#include "settingsmodels/MacLanguageList.h"

namespace orvelle {

QString MacLanguageList::phrase(const QStringList& names) {
    if (names.isEmpty()) return {};
    if (names.size() == 1) return names.first();
    // Three names give "English, French and German"; two skip the comma.
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QList<MacSpokenLanguage> MacLanguageList::entriesOf(const QStringList& codes) {
    QList<MacSpokenLanguage> out;
    for (const QString& code : codes)
        if (auto entry = MacSpokenLanguage::find(code)) out.append(*entry);
    return out;
}

QString MacLanguageList::summaryOf(const QStringList& codes) {
    QStringList names;
    for (const auto& entry : entriesOf(codes)) names.append(entry.name);
    return phrase(names);
}

bool MacLanguageList::canToggleIn(const QStringList& codes, const QString& code) {
    // The last remaining language cannot be removed, so toggling never empties the list.
    if (codes.contains(code)) return codes.size() > 1;
    return codes.size() < maximum;
}

}  // namespace orvelle

/*
 * Lists the translation languages and looks one up by code, falling back to the spoken-language
 * catalogue.
 */
#include "settingsmodels/MacTranslationLanguage.h"

#include "core/Text.h"
#include "settingsmodels/MacSpokenLanguage.h"

namespace orvelle {

const QList<MacTranslationLanguage>& MacTranslationLanguage::catalogue() {
    static const QList<MacTranslationLanguage> rows{
        {"en", "English", "EN", true}, {"ar", "Arabic", "AR", true}, {"es", "Spanish", "ES", true},
        {"fr", "French", "FR", true},  {"de", "German", "DE", true}, {"tr", "Turkish", "TR", true},
        {"zh", "Mandarin", "ZH", true},
    };
    return rows;
}

std::optional<MacTranslationLanguage> MacTranslationLanguage::find(const QString& code) {
    // Catalogue rows win over spoken ones, so "zh" keeps its name and its true flag.
    for (const auto& row : catalogue())
        if (row.id == code) return row;
    // A spoken language outside the rows gets its uppercased code as the short label, and false.
    if (auto spoken = MacSpokenLanguage::find(code)) return MacTranslationLanguage{code, spoken->name, text::uppercased(code), false};
    return std::nullopt;
}

}  // namespace orvelle

/*
 * Looks up target languages by code, first in a small fixed table and then among the spoken
 * languages.
 */
#include "settingsmodels/TranslationLanguage.h"

#include "core/Text.h"
#include "settingsmodels/SpokenLanguage.h"

namespace orvelle::settingsmodels {

const QList<TranslationLanguage>& TranslationLanguage::catalogue() {
    static const QList<TranslationLanguage> rows{
        {"en", "English", "EN", true}, {"ar", "Arabic", "AR", true}, {"es", "Spanish", "ES", true},
        {"fr", "French", "FR", true},  {"de", "German", "DE", true}, {"tr", "Turkish", "TR", true},
        {"zh", "Mandarin", "ZH", true},
    };
    return rows;
}

std::optional<TranslationLanguage> TranslationLanguage::find(const QString& code) {
    for (const auto& row : catalogue())
        if (row.id == code) return row;
    // A language built here keeps the code as its id and is not on-device: "it" gets the short
    // label "IT". Catalogue rows win because they are searched first.
    if (auto spoken = SpokenLanguage::find(code)) return TranslationLanguage{code, spoken->name, text::uppercased(code), false};
    return std::nullopt;
}

}  // namespace orvelle::settingsmodels

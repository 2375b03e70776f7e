/*
 * Checks the language catalogue and the two lookups that draw on it. The first two tests read the
 * catalogue itself, for its order and for sample entries. The other two pass codes that must miss,
 * and locale identifiers that must come down to catalogue codes in the order given. The tests
 * share no state, so each can run alone.
 */
#include "settingsmodels/SpokenLanguage.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settingsmodels;

TEST(SpokenLanguage, CatalogueHasTheThirtyOneLanguagesInPlainNameOrder) {
    const auto& catalogue = SpokenLanguage::catalogue();
    ASSERT_EQ(catalogue.size(), 31);
    QStringList names;
    for (const auto& l : catalogue) names << l.name;
    EXPECT_EQ(names.first(), "Arabic");
    EXPECT_EQ(names.last(), "Vietnamese");
    // "Mandarin" (zh) sorts among the Ms, not where "Chinese" would.
    EXPECT_EQ(names.indexOf("Mandarin"), names.indexOf("Lithuanian") + 1);
    // UTF-8 bytes are compared, so the expected order does not depend on a locale. The strict
    // less-than also rules out two entries with the same name.
    for (qsizetype i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1].toUtf8(), names[i].toUtf8());
}

TEST(SpokenLanguage, NamesStylesAndNativeNames) {
    struct Row {
        const char* code;
        const char* name;
        std::optional<QString> native;
        QStringList styles;
    };
    const Row rows[] = {
        {"zh", "Mandarin", QString::fromUtf8("普通话"), {"Simplified", "Traditional"}},
        {"en", "English", std::nullopt, {"US spelling", "UK spelling"}},  // its own name: no native
        {"pt", "Portuguese", QString::fromUtf8("português"), {"Brazil", "Portugal"}},
        {"es", "Spanish", QString::fromUtf8("español"), {"Latin America", "Spain"}},
        {"fr", "French", QString::fromUtf8("français"), {}},
        {"de", "German", QString::fromUtf8("Deutsch"), {}},
        {"no", "Norwegian", QString::fromUtf8("norsk"), {}},
        {"ja", "Japanese", QString::fromUtf8("日本語"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const auto entry = SpokenLanguage::find(row.code);
        // A missing code ends the test here, because the checks below dereference the entry.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->id, row.code);
        EXPECT_EQ(entry->name, row.name);
        EXPECT_EQ(entry->native, row.native);
        EXPECT_EQ(entry->styles, row.styles);
    }
}

TEST(SpokenLanguage, FindIsExact) {
    EXPECT_FALSE(SpokenLanguage::find("EN"));
    EXPECT_FALSE(SpokenLanguage::find("en-US"));
    EXPECT_FALSE(SpokenLanguage::find("xx"));
    EXPECT_FALSE(SpokenLanguage::find(""));
}

TEST(SpokenLanguage, SystemLanguagesTakeEachLanguageOnceInOrder) {
    auto ids = [](const QList<SpokenLanguage>& list) {
        QStringList out;
        for (const auto& l : list) out << l.id;
        return out;
    };
    // "en_GB" and "en" both come down to "en", already taken from "en-US", so four identifiers
    // give two entries.
    EXPECT_EQ(ids(systemLanguages({"en-US", "en_GB", "fr_FR.UTF-8", "en"})), (QStringList{"en", "fr"}));
    // Unknown to the catalogue (Bokmål, Welsh) or without a language part: skipped.
    EXPECT_EQ(ids(systemLanguages({"nb-NO", "cy", "", "de-AT"})), (QStringList{"de"}));
    // Script and region play no part: "zh-Hans-CN" gives the same entry as plain "zh".
    EXPECT_EQ(ids(systemLanguages({"zh-Hans-CN", "pt-BR"})), (QStringList{"zh", "pt"}));
    EXPECT_TRUE(systemLanguages({}).isEmpty());
}

/*
 * Runs LanguageSync with real settings objects over in-memory defaults, and a preferences model
 * loaded from a PreferencesPeer that records the saves. The tests follow an account's course:
 * translating styles, attaching with and without a stored block, detaching, and losing the model.
 * Saves arrive later than the change that causes them, so expected ones are waited for with
 * waitUntil. Where none may come, the event loop is spun for 50 ms before the saves are counted.
 */
#include "settingsmodels/LanguageSync.h"

#include "core/UserDefaults.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "settingsmodels/testsupport/SelectionFakes.h"
#include "settingsmodels/testsupport/PreferencesPeer.h"
#include "testing/ManualClock.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settingsmodels;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using Styles = QMap<QString, QString>;

namespace {

// Members are built in this order and destroyed in reverse, so sync comes last: it needs both
// settings objects at construction and clears its callbacks in them when it goes.
struct Settings {
    InMemoryUserDefaults defaults;
    ManualClock clock;
    QStringList system{"fr-FR", "en-GB"};
    SpokenLanguages spoken{defaults, clock, [this] { return system; }};
    FakeSelectionReader reader;
    FakeSelectionTypist typist;
    Translation translation{defaults, clock, reader, typist};
    LanguageSync sync{spoken, translation};
};

// Holds values this machine cannot show, the code "xx" and the style "uk" for German, and a switch
// stored as the number 1, so the tests can tell a kept value from a rewritten one.
const QJsonObject serviceBlock{
    {"tone", QJsonObject{{"name", "Formal"}, {"origin", "preset"}}},
    {"languages", QJsonArray{"de", "xx", "pt"}},
    {"language_styles", QJsonObject{{"pt", "pt"}, {"de", "uk"}}},
    {"translate_targets", QJsonArray{"es", "fr"}},
    {"translate_to", "fr"},
    {"translate_on", 1},
};

}  // namespace

TEST(LanguageSync, StyleNamesAndServiceCodes) {
    EXPECT_EQ(LanguageSync::styleCodes({{"pt", "Portugal"}, {"en", "UK spelling"}}), (Styles{{"pt", "pt"}, {"en", "uk"}}));
    // Going to codes ignores the language, so "Spain" under "fr" still becomes "es"; only names
    // without a row, such as "British", fall out.
    EXPECT_EQ(LanguageSync::styleCodes({{"fr", "Spain"}, {"en", "British"}, {"de", "Formal"}}), (Styles{{"fr", "es"}}));
    EXPECT_EQ(LanguageSync::styleNames({{"pt", "pt"}, {"es", "es"}, {"zh", "traditional"}}),
              (Styles{{"pt", "Portugal"}, {"es", "Spain"}, {"zh", "Traditional"}}));
    // The way back does check the language: "es" names "Spain", which is no style of Portuguese.
    EXPECT_EQ(LanguageSync::styleNames({{"pt", "es"}}), Styles{});
    // Only "en" survives: "uk" is no style of French, "xx" is unknown, and the regional code
    // "en-GB" yields nothing although "en" has spellings.
    EXPECT_EQ(LanguageSync::styleNames({{"en", "us"}, {"fr", "uk"}, {"xx", "us"}, {"en-GB", "uk"}}), (Styles{{"en", "US spelling"}}));
    EXPECT_EQ(LanguageSync::styleCodeTable().size(), 8);
}

TEST(LanguageSync, LanguagesForDictationAreThePickedCodesAndEveryStyleCode) {
    Settings s;
    s.spoken.setPicked({"de", "fr"});
    // "Nonsense" has no row in the style table, so the French entry is missing from the result
    // below.
    s.spoken.setStyles({{"en", "US spelling"}, {"fr", "Nonsense"}});
    const auto d = s.sync.languagesForDictation();
    EXPECT_EQ(d.languages, (QStringList{"de", "fr"}));
    EXPECT_EQ(d.styleCodes, (Styles{{"en", "us"}}));  // en is not picked and still goes
}

TEST(LanguageSync, ANewAccountIsSeededAndSentUpOnce) {
    // The stored preferences have a tone but no language fields, which is what sends the attach
    // down the seeding path.
    PreferencesPeer peer(QJsonObject{{"tone", QJsonObject{{"name", "Formal"}, {"origin", "preset"}}}});
    auto model = peer.loadedModel();
    Settings s;
    s.spoken.setPicked({"en"});  // before any attach: stays local
    s.translation.setOn(true);
    EXPECT_FALSE(model->languageSettings());

    s.sync.attachLanguageSync(*model);
    // The system list "fr-FR", "en-GB" gives "fr", "en" and replaces the "en" picked before.
    EXPECT_EQ(s.spoken.picked(), (QStringList{"fr", "en"}));  // seeded while the question is unanswered
    ASSERT_TRUE(waitUntil([&] { return !model->hasPendingSave() && !peer.saves().isEmpty(); }));
    // Seeding and the push that follows it must end in a single save.
    EXPECT_EQ(peer.saves().size(), 1);
    const QJsonObject stored = peer.stored();
    EXPECT_EQ(stored.value("languages").toArray(), (QJsonArray{"fr", "en"}));
    EXPECT_EQ(stored.value("language_styles").toObject(), QJsonObject{});
    EXPECT_EQ(stored.value("translate_targets").toArray(), QJsonArray{"en"});
    EXPECT_EQ(stored.value("translate_to").toString(), "en");
    EXPECT_EQ(stored.value("translate_on"), QJsonValue(true));
    EXPECT_EQ(stored.value("tone").toObject().value("name").toString(), "Formal");  // the rest is kept

    // A later change reaches the service with the style as its code.
    s.spoken.setStyles({{"en", "UK spelling"}});
    ASSERT_TRUE(waitUntil([&] { return peer.saves().size() == 2 && !model->hasPendingSave(); }));
    EXPECT_EQ(peer.stored().value("language_styles").toObject(), (QJsonObject{{"en", "uk"}}));
    // An equal block schedules no save.
    s.spoken.setPicked({"fr", "en"});
    // A save that must not happen gives nothing to wait for, so the loop gets time to deliver a
    // wrong one.
    spinFor(50ms);
    EXPECT_EQ(peer.saves().size(), 2);
}

TEST(LanguageSync, AnAccountWithABlockReplacesTheLocalSettingsWithoutPushingBack) {
    PreferencesPeer peer(serviceBlock);
    auto model = peer.loadedModel();
    Settings s;
    s.spoken.setHasAsked(true);
    // The spy is in place before the attach, so a change signalled during the pull itself would be
    // counted.
    QSignalSpy changes(model.get(), &services::PreferencesModel::preferencesChanged);

    s.sync.attachLanguageSync(*model);
    EXPECT_EQ(s.spoken.picked(), (QStringList{"de", "pt"}));
    EXPECT_EQ(s.spoken.styles(), (Styles{{"pt", "Portugal"}}));  // "uk" is no style of German
    EXPECT_EQ(s.translation.languages(), (QStringList{"es", "fr"}));
    EXPECT_EQ(s.translation.target(), "fr");
    EXPECT_TRUE(s.translation.isOn());
    EXPECT_FALSE(s.sync.isPulling());
    // The pull wrote the user defaults and sent nothing back.
    EXPECT_EQ(s.defaults.stringList(SpokenLanguages::spokenKey), (QStringList{"de", "pt"}));
    EXPECT_EQ(changes.count(), 0);
    spinFor(50ms);
    EXPECT_TRUE(peer.saves().isEmpty());

    // Only the translation targets now differ from the baseline taken after the pull, so only that
    // field may change in the stored block.
    s.translation.toggle("de");
    ASSERT_TRUE(waitUntil([&] { return peer.saves().size() == 1 && !model->hasPendingSave(); }));
    const QJsonObject stored = peer.stored();
    EXPECT_EQ(stored.value("translate_targets").toArray(), (QJsonArray{"es", "fr", "de"}));
    // What the user did not touch stays as the service has it, the code and style unknown here included.
    EXPECT_EQ(stored.value("languages").toArray(), (QJsonArray{"de", "xx", "pt"}));
    EXPECT_EQ(stored.value("language_styles").toObject(), (QJsonObject{{"pt", "pt"}, {"de", "uk"}}));
    // Still the number 1, not true: the untouched switch has not been rewritten.
    EXPECT_EQ(stored.value("translate_on"), QJsonValue(1));

    // A change of the spoken languages writes what this machine picked.
    s.spoken.toggle("fr");
    ASSERT_TRUE(waitUntil([&] { return peer.saves().size() == 2 && !model->hasPendingSave(); }));
    // The list is replaced as a whole once it differs locally, so "xx" goes now, while the targets
    // from the previous push stay.
    EXPECT_EQ(peer.stored().value("languages").toArray(), (QJsonArray{"de", "pt", "fr"}));
    EXPECT_EQ(peer.stored().value("translate_targets").toArray(), (QJsonArray{"es", "fr", "de"}));
}

TEST(LanguageSync, AfterDetachingChangesStayOnThisMachine) {
    PreferencesPeer peer(serviceBlock);
    auto model = peer.loadedModel();
    Settings s;
    s.sync.attachLanguageSync(*model);
    // Detaching clears the pointer, so the two changes below still call the push but it returns at
    // once.
    s.sync.detachLanguageSync();
    EXPECT_EQ(s.sync.preferences(), nullptr);
    s.spoken.toggle("ja");
    s.translation.setOn(false);
    // The model is still alive and keeps the pulled block, "xx" included, which shows that the
    // changes did not even reach it in memory.
    EXPECT_EQ(model->languageSettings()->languages, (QStringList{"de", "xx", "pt"}));
    EXPECT_TRUE(model->languageSettings()->translateOn);
    spinFor(50ms);
    EXPECT_TRUE(peer.saves().isEmpty());
}

TEST(LanguageSync, APushBeforeAnyAttachTouchesNoPreferences) {
    PreferencesPeer peer;
    auto model = peer.loadedModel();
    Settings s;
    QSignalSpy changes(model.get(), &services::PreferencesModel::preferencesChanged);
    s.spoken.toggle("de");
    s.translation.pick("fr");
    // The two changes above push through the callbacks; this call does so directly, and all of
    // them must stop at the missing model.
    s.sync.pushLanguageSettings();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(model->languageSettings());
}

TEST(LanguageSync, AModelThatGoesAwayIsNoLongerWrittenTo) {
    PreferencesPeer peer;
    auto model = peer.loadedModel();
    Settings s;
    s.sync.attachLanguageSync(*model);
    // The model is destroyed without a detach, so nothing but the QPointer can tell the sync that
    // it is gone.
    model.reset();
    // The sync reaches a model only through this pointer: cleared as the model goes, a later change cannot
    // touch the destroyed model.
    ASSERT_EQ(s.sync.preferences(), nullptr);
    // Taken after the attach, because seeding may already have changed the picked languages.
    const QStringList before = s.spoken.picked();
    s.spoken.toggle("de");
    EXPECT_EQ(s.sync.preferences(), nullptr);
    EXPECT_NE(s.spoken.picked(), before);  // the change itself stays on this machine
}

/*
 * Exercises the translation settings model on in-memory defaults, a manual clock and fake
 * selection parts. Settings are stored first and the model is built afterwards, because it reads
 * them while being constructed. The tests then drive it through calls such as toggle, pick, setOn
 * and syncApply, and compare its getters with what reached the defaults and with how often the
 * push hook ran. The chip width test needs no model: it measures labels with a table of widths,
 * then with real font metrics.
 */
#include "settingsmodels/Translation.h"
#include "settingsmodels/testsupport/SelectionFakes.h"

#include "core/UserDefaults.h"
#include "testing/ManualClock.h"
#include "ui/Font.h"
#include "ui/TextMeasurer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settingsmodels;
using namespace orvelle::testing;

namespace {

// The model is declared last, so it is destroyed first, while the defaults, clock, reader and
// typist it was built with still exist.
struct TranslationFixture {
    InMemoryUserDefaults defaults;
    ManualClock clock;
    int pushes = 0;
    FakeSelectionReader reader;
    FakeSelectionTypist typist;
    std::unique_ptr<Translation> model;

    // The push hook is attached only after construction, so pushes counts what happens from then
    // on; a push made inside the constructor would not show here.
    Translation& make() {
        model = std::make_unique<Translation>(defaults, clock, reader, typist);
        model->setPushLanguageSettings([this] { ++pushes; });
        return *model;
    }
    // Writes straight to the defaults before the model exists, so the values count as stored
    // earlier and add nothing to pushes.
    Translation& with(const QStringList& targets, const QString& target, bool on) {
        defaults.setStringList(Translation::targetsKey, targets);
        defaults.setString(Translation::targetKey, target);
        defaults.setBoolean(Translation::isOnKey, on);
        return make();
    }
};

// Widths by text, as a font would give them (fractions are rounded up before comparing).
class TableMeasurer final : public ui::TextMeasurer {
public:
    QMap<QString, qreal> widths;
    // Mutable because width() is const; it keeps the fonts asked for, so a test can check which
    // one the chip was measured with.
    mutable QList<QFont> fonts;
    qreal width(const QString& text, const QFont& font) const override {
        fonts << font;
        // A text missing from the table measures 10, narrower than any width the chip test enters.
        return widths.value(text, 10);
    }
};

}  // namespace

// Find reaches past the seven catalogue entries: "it" is found with its last field false, where
// "zh" has true. Codes match by exact case, so "En" finds nothing.
TEST(TranslationLanguage, CatalogueThenSpokenLanguages) {
    EXPECT_EQ(TranslationLanguage::catalogue().size(), 7);
    EXPECT_EQ(TranslationLanguage::find("zh"), (TranslationLanguage{"zh", "Mandarin", "ZH", true}));
    EXPECT_EQ(TranslationLanguage::find("it"), (TranslationLanguage{"it", "Italian", "IT", false}));
    EXPECT_FALSE(TranslationLanguage::find("xx"));
    EXPECT_FALSE(TranslationLanguage::find("En"));
}

TEST(Translation, LoadsStoredSettingsWithFallbacks) {
    // An empty optional leaves its key unset, which is a different case from storing a value of
    // the wrong type.
    struct Case {
        std::optional<QVariant> targets;
        std::optional<QVariant> target;
        std::optional<QVariant> on;
        QStringList languages;
        QString currentTarget;
        bool isOn;
    };
    // In the second row "xx" is dropped but the repeated "es" stays twice, and the unknown target
    // falls back to "en" although the list lacks it. Seven stored codes all load, more than
    // toggling lets a user build up. The string "yes" reads as on, while "maybe" falls back to
    // off.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, {"en"}, "en", false},
        {QStringList{"xx", "es", "es"}, QString("xx"), true, {"es", "es"}, "en", true},
        {QStringList{"xx", "yy"}, QString("it"), false, {"en"}, "it", false},  // known, not chosen: kept
        {QStringList{"en", "ar", "es", "fr", "de", "tr", "zh"}, QString("de"), QString("yes"), {"en", "ar", "es", "fr", "de", "tr", "zh"}, "de", true},
        {QVariant(5), QVariant(QStringList{"fr"}), QString("maybe"), {"en"}, "en", false},  // wrong types: defaults
    };
    for (const auto& c : cases) {
        TranslationFixture t;
        if (c.targets) t.defaults.setRaw(Translation::targetsKey, *c.targets);
        if (c.target) t.defaults.setRaw(Translation::targetKey, *c.target);
        if (c.on) t.defaults.setRaw(Translation::isOnKey, *c.on);
        // Taken before the model is built, so the size comparison below catches a load that writes
        // its fallbacks into the defaults.
        const QStringList before = t.defaults.keys();
        auto& m = t.make();
        SCOPED_TRACE(c.languages.join(",").toStdString());
        EXPECT_EQ(m.languages(), c.languages);
        EXPECT_EQ(m.target(), c.currentTarget);
        EXPECT_EQ(m.isOn(), c.isOn);
        EXPECT_EQ(t.pushes, 0);
        EXPECT_EQ(t.defaults.keys().size(), before.size());
        if (c.on) {
            EXPECT_EQ(t.defaults.object(Translation::isOnKey), *c.on);  // never rewritten on load
        }
    }
}

TEST(Translation, SevenStoredTargetsLoadAndShrinkDownToOne) {
    TranslationFixture t;
    auto& m = t.with({"en", "ar", "es", "fr", "de", "tr", "zh"}, "en", false);
    // With seven chosen there is no room for another, so toggling an unchosen code changes
    // nothing; removing is still allowed.
    EXPECT_FALSE(m.canToggle("it"));
    m.toggle("it");
    EXPECT_EQ(m.languages().size(), 7);
    // Six removals from seven leave "en", and the last language cannot be removed, so the list
    // never becomes empty here.
    for (const char* code : {"ar", "es", "fr", "de", "tr", "zh"}) m.toggle(code);
    EXPECT_EQ(m.languages(), QStringList{"en"});
    EXPECT_FALSE(m.canToggle("en"));
    m.toggle("en");
    EXPECT_EQ(m.languages(), QStringList{"en"});
}

TEST(Translation, RemovingTheTargetSwitchesTranslationOff) {
    TranslationFixture t;
    auto& m = t.with({"en", "es", "fr"}, "es", true);
    m.toggle("es");
    EXPECT_EQ(m.languages(), (QStringList{"en", "fr"}));
    EXPECT_FALSE(m.isOn());
    EXPECT_EQ(m.target(), "en");
    // One push each for the list, the target and the switch: removing the chosen target changes
    // all three, and the target moves to "en", the first code left.
    EXPECT_EQ(t.pushes, 3);
    EXPECT_EQ(t.defaults.stringList(Translation::targetsKey), (QStringList{"en", "fr"}));
    EXPECT_EQ(t.defaults.string(Translation::targetKey), QStringLiteral("en"));
    EXPECT_EQ(t.defaults.optionalBoolean(Translation::isOnKey), false);
    // Two languages are left at this point, so these three additions reach the limit of five.
    m.toggle("de");
    m.toggle("tr");
    m.toggle("zh");
    EXPECT_EQ(m.languages().size(), 5);
    m.toggle("ar");  // a sixth: refused
    EXPECT_EQ(m.languages().size(), 5);
    EXPECT_EQ(m.summary(), "English, French, German, Turkish and Mandarin");
}

TEST(Translation, ChipListAndStatusTexts) {
    TranslationFixture t;
    auto& m = t.with({"en", "es"}, "es", true);
    // The chip carries its current label, the labels it may come to show, and whether translation
    // is on. The candidates are kept apart from the label so that the width can allow for them.
    const TranslationChip on{QString::fromUtf8("→ Spanish"), {QString::fromUtf8("→ English"), QString::fromUtf8("→ Spanish"), "Translate"}, true};
    EXPECT_EQ(m.chip(), on);
    EXPECT_EQ(m.activeTarget(), QStringLiteral("es"));
    EXPECT_EQ(m.listItems(), (QList<Translation::ListItem>{{std::nullopt, "None"}, {"en", "English"}, {"es", "Spanish"}}));
    m.setListOpen(true);
    // Selection mode closes the open list, shows the plain "Translate" label and reports no active
    // target, although translation was stored as on. The "None" row goes too, leaving just the
    // chosen languages.
    m.setForSelection(true);
    EXPECT_FALSE(m.isListOpen());
    EXPECT_EQ(m.chip(), (TranslationChip{"Translate", on.texts, false}));
    EXPECT_FALSE(m.activeTarget());
    EXPECT_EQ(m.listItems(), (QList<Translation::ListItem>{{"en", "English"}, {"es", "Spanish"}}));
    // A waiting and a finished text for each chosen language in list order, then the copied and
    // failed texts.
    EXPECT_EQ(m.selectionStatusText(),
              (QStringList{QString::fromUtf8("Translating to English…"), "Translated to English",
                           QString::fromUtf8("Translating to Spanish…"), "Translated to Spanish",
                           Translation::copiedText, QString::fromUtf8("Couldn’t translate the selected text")}));

    // A target only the spoken catalogue knows works the same.
    m.setForSelection(false);
    m.pick(QStringLiteral("it"));
    EXPECT_EQ(m.chip()->text, QString::fromUtf8("→ Italian"));
    // An unknown code leaves no language to name, so there is no chip rather than one with an
    // empty label.
    m.setTarget("xx");
    EXPECT_FALSE(m.chip());
}

TEST(Translation, ChipWidthTakesTheFirstWidestLabelAtTheChipFont) {
    TableMeasurer measurer;
    measurer.widths = {{"A", 40.2}, {"B", 41}, {"C", 40.9}, {"D", 30}};
    // The current label "D" is not among the candidates but is measured as well: at 30 it loses to
    // "A", and at 42 it beats the rounded 41 further down.
    const TranslationChip chip{"D", {"A", "B", "C"}, true};
    // 40.2 and 41 both round up to 41: the earlier one stays.
    EXPECT_EQ(chip.chipWidth(measurer), (TranslationChip{"A", {"A", "B", "C"}, true}));
    // Stops the test here if nothing was measured, since first() must not be called on an empty
    // list.
    ASSERT_FALSE(measurer.fonts.isEmpty());
    EXPECT_EQ(measurer.fonts.first(), ui::Font::system(12.5, QFont::Medium));
    measurer.widths["D"] = 42;
    EXPECT_EQ(chip.chipWidth(measurer).text, "D");

    // With the bundled font, the longest language name is the widest.
    const ui::FontMetricsMeasurer real;
    const TranslationChip named{"Translate", {QString::fromUtf8("→ English"), QString::fromUtf8("→ Vietnamese"), "Translate"}, false};
    EXPECT_EQ(named.chipWidth(real).text, QString::fromUtf8("→ Vietnamese"));
}

// Picking nothing switches off but keeps the target. Picking "fr" switches on and sets the target
// without adding "fr" to the chosen languages.
TEST(Translation, PickSetsTheTargetOrSwitchesOff) {
    TranslationFixture t;
    auto& m = t.with({"en", "es"}, "es", true);
    m.pick(std::nullopt);
    EXPECT_FALSE(m.isOn());
    EXPECT_EQ(m.target(), "es");
    m.pick(QStringLiteral("fr"));
    EXPECT_TRUE(m.isOn());
    EXPECT_EQ(m.target(), "fr");
    EXPECT_EQ(m.languages(), (QStringList{"en", "es"}));
}

TEST(Translation, AssigningTheSameValueStillStoresAndPushes) {
    TranslationFixture t;
    auto& m = t.make();
    // The signal follows real changes only, whereas storing and pushing follow every assignment
    // tested here: setting off to off gives one push and no signal.
    QSignalSpy on(&m, &Translation::isOnChanged);
    m.setOn(false);
    EXPECT_EQ(t.pushes, 1);
    EXPECT_EQ(on.count(), 0);
    EXPECT_EQ(t.defaults.optionalBoolean(Translation::isOnKey), false);
}

TEST(Translation, OpenPickerAsksTheMainWindow) {
    TranslationFixture t;
    auto& m = t.make();
    QStringList calls;
    // Reads the model from inside the hook, so the request number, the wish for a picker and the
    // closed list must all be in place before the hook runs. The flags print as 1 or 0.
    m.onOpenPicker = [&] { calls << QString("open %1 %2 %3").arg(m.pickerRequest()).arg(m.wantsPicker()).arg(m.isListOpen()); };
    m.setListOpen(true);
    m.openPicker();
    m.openPicker();
    EXPECT_EQ(calls, (QStringList{"open 1 1 0", "open 2 1 0"}));
}

TEST(Translation, TargetForDictation) {
    TranslationFixture t;
    auto& m = t.with({"en", "es"}, "es", true);
    // Landed and the open list are set beforehand so that the next call can be seen clearing both,
    // even though it yields no live language.
    m.setLanded(TranslationLanguage::find("en"));
    m.setListOpen(true);
    m.targetForDictation(false);  // onboarding not finished
    EXPECT_FALSE(m.live());
    EXPECT_FALSE(m.landed());
    EXPECT_FALSE(m.isListOpen());
    t.defaults.setBoolean(Translation::onboardingCompleteKey, true);
    m.targetForDictation(false);
    EXPECT_EQ(m.live(), TranslationLanguage::find("es"));
    EXPECT_EQ(m.liveTagText(), QStringLiteral("Translation in Spanish"));
    EXPECT_EQ(m.waitingText(), QString::fromUtf8("Translating to Spanish…"));
    // A true argument alone suppresses the live language; the onboarding flag, the switch and the
    // target are unchanged since the call that gave Spanish.
    m.targetForDictation(true);
    EXPECT_FALSE(m.live());
    m.setOn(false);
    m.targetForDictation(false);
    EXPECT_FALSE(m.live());
    m.setLanded(TranslationLanguage::find("es"));
    EXPECT_EQ(m.landedText(), QStringLiteral("Translated to Spanish"));
}

TEST(Translation, SyncApply) {
    TranslationFixture t;
    auto& m = t.with({"en", "es"}, "es", true);
    m.syncApply({"xx"}, "zz", true);  // nothing known: the list stays, the target moves, off
    EXPECT_EQ(m.languages(), (QStringList{"en", "es"}));
    EXPECT_EQ(m.target(), "en");
    EXPECT_FALSE(m.isOn());
    // Seven known codes are cut to the first five, so "zh" and "en" fall away; "fr" is among those
    // kept, so translation can stay on.
    m.syncApply({"de", "fr", "es", "ar", "tr", "zh", "en"}, "fr", true);
    EXPECT_EQ(m.languages(), (QStringList{"de", "fr", "es", "ar", "tr"}));
    EXPECT_EQ(m.target(), "fr");
    EXPECT_TRUE(m.isOn());
    // Applying values equal to the current ones must not push, unlike setOn, which pushes even
    // when nothing changes.
    const int pushes = t.pushes;
    m.syncApply({"de", "fr", "es", "ar", "tr"}, "fr", true);
    EXPECT_EQ(t.pushes, pushes);
    m.syncApply({"de"}, "fr", true);  // target no longer chosen: first code, off
    EXPECT_EQ(m.target(), "de");
    EXPECT_FALSE(m.isOn());
    EXPECT_EQ(m.summary(), "German");
}

/*
 * Drives the spoken-languages model against in-memory defaults and a clock moved by hand. Most
 * tests put stored values in place first, then build the model, since it reads them only in its
 * constructor. They then call the model and compare its state with what was written, how often it
 * pushed and which notices it gave. The push count tells an assignment from a skipped one, because
 * setting the picks or the styles pushes even when the value is equal.
 */
#include "settingsmodels/SpokenLanguages.h"

#include "core/UserDefaults.h"
#include "testing/ManualClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settingsmodels;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

// Everything one test needs around a model. The model keeps references to the defaults and the
// clock, and its callbacks capture `this`, so the struct has to stay where it was built.
struct Spoken {
    InMemoryUserDefaults defaults;
    ManualClock clock;
    QStringList system{"en-US"};
    int pushes = 0;
    QStringList notices;
    // Declared last so that it is destroyed first, while the defaults and the clock it refers to
    // still exist.
    std::unique_ptr<SpokenLanguages> model;

    // Call this once the defaults are prepared, because values stored later are not loaded.
    SpokenLanguages& make() {
        // The lambda reads `system` at each call, so a test can change the list and seed again
        // with the same model.
        model = std::make_unique<SpokenLanguages>(defaults, clock, [this] { return system; });
        model->setPushLanguageSettings([this] { ++pushes; });
        model->onNotice = [this](const QString& text) { notices << text; };
        return *model;
    }
    // Goes through the defaults rather than the model's setter, so the push count still stands at
    // 0.
    SpokenLanguages& withPicked(const QStringList& codes) {
        defaults.setStringList(SpokenLanguages::spokenKey, codes);
        return make();
    }
};

}  // namespace

TEST(SpokenLanguages, LoadsStoredLanguagesDroppingUnknownCodes) {
    struct Case {
        std::optional<QVariant> stored;
        QStringList picked;
    };
    // Loading drops unknown codes but neither shortens the list nor merges repeats: seven known
    // codes stay seven, and "fr" twice stays twice. A list with one element that is not text is
    // refused whole, so {"fr", 3} gives "en" and not "fr".
    const Case cases[] = {
        {std::nullopt, {"en"}},
        {QStringList{"xx", "fr"}, {"fr"}},
        {QStringList{"xx"}, {"en"}},
        {QStringList{"de", "fr", "es", "it", "ja", "ko", "pt"}, {"de", "fr", "es", "it", "ja", "ko", "pt"}},
        {QStringList{"fr", "fr"}, {"fr", "fr"}},
        {QVariant(42), {"en"}},  // not a list
        {QVariantList{"fr", 3}, {"en"}},
    };
    for (const auto& c : cases) {
        Spoken s;
        // The raw setter can store a value of any type, which the typed one for lists could not.
        if (c.stored) s.defaults.setRaw(SpokenLanguages::spokenKey, *c.stored);
        EXPECT_EQ(s.make().picked(), c.picked) << c.picked.join(",").toStdString();
        EXPECT_EQ(s.pushes, 0);
    }
}

TEST(SpokenLanguages, ValuesOfTheWrongTypeReadAsDefaultsAndStayStored) {
    Spoken s;
    // The text for "en" is lost as well, because the 7 beside it makes the whole dictionary
    // unreadable.
    s.defaults.setRaw(SpokenLanguages::stylesKey, QVariantMap{{"en", "UK spelling"}, {"pt", 7}});
    s.defaults.setRaw(SpokenLanguages::askedKey, QStringLiteral("banana"));
    s.defaults.setRaw(SpokenLanguages::touredKey, QVariantList{true});
    s.defaults.setRaw(SpokenLanguages::offeredKey, QVariant(3.5));
    auto& m = s.make();
    EXPECT_TRUE(m.styles().isEmpty());
    EXPECT_FALSE(m.hasAsked());
    EXPECT_FALSE(m.hasToured());
    EXPECT_TRUE(m.offered().isEmpty());
    // Loading wrote nothing back.
    EXPECT_EQ(s.defaults.object(SpokenLanguages::askedKey), QVariant(QStringLiteral("banana")));
    EXPECT_EQ(s.defaults.object(SpokenLanguages::offeredKey), QVariant(3.5));
    // The default "en" lives in memory only until something is assigned.
    EXPECT_FALSE(s.defaults.contains(SpokenLanguages::spokenKey));
}

TEST(SpokenLanguages, StoredValuesComeBackAfterARestart) {
    Spoken s;
    auto& m = s.make();
    m.setPicked({"fr", "de"});
    m.setStyles({{"en", "UK spelling"}});
    m.setHasAsked(true);
    m.setOffered({"it"});
    // A second fixture with its own defaults stands for the restart: only the raw stored values
    // cross over, so whatever the new model knows came through storage.
    Spoken again;
    again.defaults.setRaw(SpokenLanguages::spokenKey, *s.defaults.object(SpokenLanguages::spokenKey));
    again.defaults.setRaw(SpokenLanguages::stylesKey, *s.defaults.object(SpokenLanguages::stylesKey));
    again.defaults.setRaw(SpokenLanguages::askedKey, *s.defaults.object(SpokenLanguages::askedKey));
    again.defaults.setRaw(SpokenLanguages::offeredKey, *s.defaults.object(SpokenLanguages::offeredKey));
    auto& n = again.make();
    EXPECT_EQ(n.picked(), (QStringList{"fr", "de"}));
    EXPECT_EQ(n.styles(), (QMap<QString, QString>{{"en", "UK spelling"}}));
    EXPECT_TRUE(n.hasAsked());
    EXPECT_EQ(n.offered(), QStringList{"it"});
}

TEST(SpokenLanguages, AssigningTheSameValueWritesAndPushesWithoutTellingObservers) {
    Spoken s;
    auto& m = s.make();
    QSignalSpy picked(&m, &SpokenLanguages::pickedChanged);
    QSignalSpy styles(&m, &SpokenLanguages::stylesChanged);
    m.setPicked({"en"});
    m.setStyles({});
    // One push from each setter, although both values equal the loaded ones.
    EXPECT_EQ(s.pushes, 2);
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(styles.count(), 0);
    EXPECT_EQ(s.defaults.stringList(SpokenLanguages::spokenKey), QStringList{"en"});
    EXPECT_TRUE(s.defaults.contains(SpokenLanguages::stylesKey));
    m.setPicked({"en", "fr"});
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(s.pushes, 3);
}

TEST(SpokenLanguages, OfferAddsWhenThereIsRoomAndSuggestsOtherwise) {
    Spoken s;
    auto& m = s.withPicked({"en", "fr", "de", "es"});
    // Four picks leave one place, so this language is added as the fifth and the next offer finds
    // the list full.
    m.offer("it", false);
    EXPECT_EQ(m.picked(), (QStringList{"en", "fr", "de", "es", "it"}));
    EXPECT_EQ(m.offered(), QStringList{"it"});
    // Recording the offer does not push. The single push comes from the changed picks.
    EXPECT_EQ(s.pushes, 1);
    EXPECT_EQ(m.justAdded(), SpokenLanguage::find("it"));
    EXPECT_FALSE(m.suggestion());
    EXPECT_TRUE(m.hasNotice());
    EXPECT_FALSE(m.noticeActionTitle());
    EXPECT_EQ(s.notices, QStringList{"Sounded like Italian. We've added it to your languages"});

    // Five picked: suggested, not added; offered once only, also after a restart.
    m.offer("ja", false);
    EXPECT_EQ(m.picked().size(), 5);
    EXPECT_EQ(m.suggestion(), SpokenLanguage::find("ja"));
    EXPECT_FALSE(m.justAdded());
    EXPECT_EQ(m.noticeActionTitle(), QStringLiteral("Add"));
    EXPECT_EQ(s.notices.last(), "Sounded like Japanese. Add it to your languages?");
    // Still 1, because a suggestion changes no pick.
    EXPECT_EQ(s.pushes, 1);
    m.offer("ja", false);
    EXPECT_EQ(s.notices.size(), 2);

    Spoken restarted;
    // Only the record of offers is carried over, which is enough to keep the unforced offer
    // silent.
    restarted.defaults.setStringList(SpokenLanguages::offeredKey, *s.defaults.stringList(SpokenLanguages::offeredKey));
    auto& r = restarted.withPicked({"en", "fr", "de", "es", "it"});
    r.offer("ja", false);
    EXPECT_TRUE(restarted.notices.isEmpty());
    r.offer("ja", true);  // forced: offered again, not recorded twice
    EXPECT_EQ(restarted.notices.size(), 1);
    EXPECT_EQ(r.offered(), (QStringList{"it", "ja"}));
}

TEST(SpokenLanguages, OfferIgnoresPickedAndUnknownLanguages) {
    Spoken s;
    auto& m = s.withPicked({"en", "fr"});
    m.offer("fr", true);
    m.offer("xx", true);
    // The lookup is case-sensitive, so "EN" counts as unknown even though "en" is picked.
    m.offer("EN", true);
    EXPECT_EQ(m.picked(), (QStringList{"en", "fr"}));
    EXPECT_TRUE(m.offered().isEmpty());
    EXPECT_FALSE(s.defaults.contains(SpokenLanguages::offeredKey));
    EXPECT_TRUE(s.notices.isEmpty());
    EXPECT_FALSE(m.hasNotice());
    // Without a notice action the state still changes.
    m.onNotice = nullptr;
    m.offer("de", false);
    EXPECT_EQ(m.justAdded(), SpokenLanguage::find("de"));
}

TEST(SpokenLanguages, TheNoticeActionMovesTheSuggestionToWaitingAndAsksForThePicker) {
    Spoken s;
    auto& m = s.withPicked({"en", "fr", "de", "es", "it"});
    QStringList calls;
    m.onNoticeDone = [&] { calls << "done"; };
    // Noting the request number inside the callback shows the order: "open:1" means the count had
    // already risen, and "done" before it means the notice was closed first.
    m.onOpenPicker = [&] { calls << "open:" + QString::number(m.pickerRequest()); };
    m.openPickerForSuggestion();  // nothing suggested
    EXPECT_TRUE(calls.isEmpty());
    m.offer("ja", false);
    m.openPickerForSuggestion();
    EXPECT_EQ(calls, (QStringList{"done", "open:1"}));
    EXPECT_FALSE(m.suggestion());
    EXPECT_EQ(m.waiting(), SpokenLanguage::find("ja"));
    // Waiting is not the same as picked: the list still holds its five languages, and one must go
    // before "ja" can be added.
    EXPECT_FALSE(m.isChosen("ja"));
}

TEST(SpokenLanguages, ToggleKeepsOneToFiveLanguages) {
    Spoken s;
    auto& m = s.withPicked({"en"});
    EXPECT_FALSE(m.canToggle("en"));
    m.toggle("en");
    EXPECT_EQ(m.picked(), QStringList{"en"});
    EXPECT_EQ(s.pushes, 0);
    for (const char* code : {"fr", "de", "es", "it"}) m.toggle(code);
    EXPECT_EQ(m.picked(), (QStringList{"en", "fr", "de", "es", "it"}));
    EXPECT_FALSE(m.canToggle("ja"));
    // With the key removed, any write by the refused toggle would show up as the key coming back.
    s.defaults.remove(SpokenLanguages::spokenKey);
    m.toggle("ja");
    EXPECT_FALSE(s.defaults.contains(SpokenLanguages::spokenKey));  // refused: nothing written
    // The style name is stored as given and not checked against the styles that "fr" has.
    m.setStyles({{"fr", "Spain"}});
    m.toggle("fr");
    EXPECT_EQ(m.picked(), (QStringList{"en", "de", "es", "it"}));
    EXPECT_EQ(m.styles().value("fr"), "Spain");  // kept for a later return
    EXPECT_EQ(m.summary(), "English, German, Spanish and Italian");
}

TEST(SpokenLanguages, Summary) {
    Spoken s;
    auto& m = s.make();
    EXPECT_EQ(m.summary(), "English");
    // The setter lets an unknown code through, and the summary then has no name to show for it.
    m.setPicked({"xx"});
    EXPECT_EQ(m.summary(), "");
    m.setPicked({"fr", "de"});
    EXPECT_EQ(m.summary(), "French and German");
}

TEST(SpokenLanguages, SeedingFromTheSystemLanguages) {
    Spoken s;
    s.system = {"en-US", "en-GB", "fr-FR"};
    auto& m = s.make();
    m.seedFromSystemLanguages();
    EXPECT_EQ(m.picked(), (QStringList{"en", "fr"}));
    // The whole list is assigned at once, so two languages cost one push.
    EXPECT_EQ(s.pushes, 1);

    // Neither code is in the catalogue, so the fallback replaces the "en" and "fr" seeded before.
    s.system = {"cy", "nb"};
    m.seedFromSystemLanguages();
    EXPECT_EQ(m.picked(), QStringList{"en"});

    // Six known languages for five places: "ko", the last, is left out.
    s.system = {"de", "fr", "es", "it", "ja", "ko"};
    m.seedFromSystemLanguages();
    EXPECT_EQ(m.picked(), (QStringList{"de", "fr", "es", "it", "ja"}));

    m.setHasAsked(true);
    // Earlier seeding has already pushed, so the count is compared with its value here and not
    // with 0.
    const int before = s.pushes;
    s.system = {"ru"};
    m.seedFromSystemLanguages();
    EXPECT_EQ(m.picked().first(), "de");
    EXPECT_EQ(s.pushes, before);
}

TEST(SpokenLanguages, SyncApplyAssignsOnlyWhatChanged) {
    Spoken s;
    auto& m = s.withPicked({"en", "fr"});
    m.syncApply({"xx", "yy"}, {});
    EXPECT_EQ(m.picked(), (QStringList{"en", "fr"}));
    EXPECT_EQ(s.pushes, 0);  // styles equal too: nothing assigned
    // Eight known codes are cut to the first five. Picks and styles both differ from the current
    // ones and push once each, which takes the count from 0 to 2.
    m.syncApply({"de", "fr", "es", "it", "ja", "ko", "pt", "ru"}, {{"pt", "Portugal"}});
    EXPECT_EQ(m.picked(), (QStringList{"de", "fr", "es", "it", "ja"}));
    EXPECT_EQ(m.styles(), (QMap<QString, QString>{{"pt", "Portugal"}}));
    EXPECT_EQ(s.pushes, 2);
    // Equal to the current state, so neither setter is called. Calling them would have pushed
    // twice more.
    m.syncApply({"de", "fr", "es", "it", "ja"}, {{"pt", "Portugal"}});
    EXPECT_EQ(s.pushes, 2);
}

TEST(SpokenLanguages, TheTourEndsAfterItsCardHasLeft) {
    Spoken s;
    auto& m = s.make();
    m.setTour(LanguagesTourStep::intro);
    m.revealTour();
    // Even a delay of zero does not run inside the call. The clock has to be advanced, if only by
    // 0 ms.
    EXPECT_FALSE(m.isTourShown());
    s.clock.advance(0ms);
    EXPECT_TRUE(m.isTourShown());

    m.endTour();
    EXPECT_TRUE(m.hasToured());
    EXPECT_EQ(s.defaults.optionalBoolean(SpokenLanguages::touredKey), true);
    EXPECT_FALSE(m.isTourShown());
    // One millisecond short of the 300 ms delay, so the step is still there although the card is
    // hidden.
    s.clock.advance(299ms);
    EXPECT_EQ(m.tour(), LanguagesTourStep::intro);
    s.clock.advance(1ms);
    EXPECT_FALSE(m.tour());

    // Shown again within the 0.3 s: the step stays.
    m.setTour(LanguagesTourStep::languages);
    m.setTourShown(true);
    // Hides the card and starts the 300 ms timer. The card returns at 100 ms, so the timer finds
    // it shown when it fires, and the advance to 400 ms leaves the step in place.
    m.endTour();
    s.clock.advance(100ms);
    m.setTourShown(true);
    s.clock.advance(300ms);
    EXPECT_EQ(m.tour(), LanguagesTourStep::languages);

    // The step is still `languages` here, which this call requires. The second call finds `done`
    // and changes nothing.
    m.completeLanguagesStep();
    EXPECT_EQ(m.tour(), LanguagesTourStep::done);
    EXPECT_TRUE(m.isTourShown());
    m.completeLanguagesStep();  // only from the languages step
    EXPECT_EQ(m.tour(), LanguagesTourStep::done);
}

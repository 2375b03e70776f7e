/*
 * Tests the view model of the history page and the texts it shows. The view model tests run
 * against a fixture with a file-backed store that can be damaged or told to refuse a write, a
 * toast centre and a switchable user. Each arranges the store, drives the calls the page would
 * make and then checks records, state or toast. The calls finish before they return, so nothing
 * waits for an event loop. The text tests at the end call the wording functions directly and need
 * no fixture.
 */
#include "screens/HistoryScreenModel.h"

#include "screens/testsupport/HistoryScreenFixture.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::screens;
using namespace orvelle::screens;
using namespace orvelle::screens::testsupport;
using Face = HistoryScreenTexts::Face;
using Cause = storage::HistoryStoreError::Cause;

namespace {

// Adds a view model to the fixture. Base members are constructed first, so the clock, the
// environment and the toast centre exist when screen is made from them.
class HistoryScreenModelTest : public HistoryScreenFixture {
protected:
    HistoryScreenModel screen{clock, environment(), &center};
    QStringList visibleTexts() const {
        QStringList out;
        for (const auto& r : screen.visibleRecords()) out.append(r.response);
        return out;
    }
};

TEST_F(HistoryScreenModelTest, FacesFollowTheModelsPhase) {
    // No list model exists before prepareModel(), and that already counts as loading.
    EXPECT_EQ(screen.face(), Face::loading);
    screen.prepareModel();
    EXPECT_EQ(migrations, 1);
    EXPECT_EQ(screen.face(), Face::empty);
    EXPECT_EQ(screen.cleanUpSlot(), HistoryScreenModel::CleanUpSlot::none);

    history.add("first", 100);
    // The record went straight into the store, so the list model learns of it only through this
    // call.
    screen.historyDidChange();
    EXPECT_EQ(screen.face(), Face::list);
    EXPECT_EQ(screen.cleanUpSlot(), HistoryScreenModel::CleanUpSlot::cleanUp);

    // A search that hides everything keeps the list (its own line says so).
    screen.setSearch("  zebra  ");
    EXPECT_EQ(screen.face(), Face::list);
    EXPECT_TRUE(screen.visibleRecords().empty());
    EXPECT_EQ(HistoryScreenTexts::noMatches(screen.model()->search()), "No dictations contain “  zebra  ”.");

    // Shown again with its state kept: the same model, no second migration.
    auto* model = screen.model();
    screen.prepareModel();
    EXPECT_EQ(screen.model(), model);
    EXPECT_EQ(migrations, 1);
}

// The user is looked up only when a list model is made. Signing in while the page is on show
// therefore changes nothing; the TheUserSignedIn case below covers leaving and coming back.
TEST_F(HistoryScreenModelTest, NobodySignedInIsUnavailableForTheScreensLife) {
    signedIn.reset();
    screen.prepareModel();
    EXPECT_EQ(screen.face(), Face::unavailable);
    signedIn = "user-1";
    screen.prepareModel();
    EXPECT_EQ(screen.face(), Face::unavailable);
    EXPECT_EQ(HistoryScreenTexts::notice(Face::unavailable, Cause::unknown)->title, "History is unavailable");
}

TEST_F(HistoryScreenModelTest, AnUnreadableHistoryIsDiscardedOnlyAfterConfirmation) {
    history.add("lost", 1);
    history.damage();
    screen.prepareModel();
    ASSERT_EQ(screen.face(), Face::unreadable);
    const auto notice = HistoryScreenTexts::notice(screen.face(), screen.model()->phase().cause);
    EXPECT_TRUE(notice->offersStartOver);

    screen.askToStartOver();
    EXPECT_TRUE(screen.isConfirmingStartOver());
    screen.dismissStartOver();
    EXPECT_EQ(screen.face(), Face::unreadable);
    // Asking and declining must leave the damaged file on disk.
    EXPECT_TRUE(QFile::exists(history.store->fileURL()));

    screen.askToStartOver();
    screen.confirmStartOver();
    EXPECT_FALSE(screen.isConfirmingStartOver());
    EXPECT_EQ(screen.face(), Face::empty);
    // A successful start over raises no toast; the empty face is the answer.
    EXPECT_FALSE(center.current().has_value());
}

// Leaving the screen ends it: shown again, it builds a new list model and reads the history as it is
// then, whatever happened while it was away, and clean-up mode is over.
struct WhileAway {
    // Becomes part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    bool signedInAtFirst;
    // A plain function pointer, so the lambdas in the table cannot capture; they get what they
    // change as arguments.
    void (*meanwhile)(SealedHistory& history, std::optional<QString>& signedIn);
    Face face;
    QStringList texts;
};

// GoogleTest finds this by argument type and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const WhileAway& c, std::ostream* out) { *out << c.name; }

class HistoryScreenShownAgain : public HistoryScreenModelTest, public ::testing::WithParamInterface<WhileAway> {};

TEST_P(HistoryScreenShownAgain, ReadsTheHistoryAsItIsThen) {
    const WhileAway& c = GetParam();
    history.add("first", 100);
    // Done before the first prepareModel(), so that the first list model has no store at all.
    if (!c.signedInAtFirst) signedIn.reset();
    screen.prepareModel();
    screen.beginSelection();

    screen.disappear();
    c.meanwhile(history, signedIn);
    screen.prepareModel();
    EXPECT_EQ(screen.face(), c.face);
    EXPECT_EQ(visibleTexts(), c.texts);
    EXPECT_FALSE(screen.isSelecting());
}

// Each row gives what happens between leaving and returning, then the expected face and texts.
// Texts come newest first: 200 stands before 100. An unreadable history has no visible records.
const WhileAway whileAway[] = {
    {"ADictationSaved", true, [](SealedHistory& h, std::optional<QString>&) { h.add("saved while away", 200); }, Face::list,
     {"saved while away", "first"}},
    {"TheUserSignedIn", false, [](SealedHistory&, std::optional<QString>& user) { user = "user-1"; }, Face::list, {"first"}},
    {"TheFileDamaged", true, [](SealedHistory& h, std::optional<QString>&) { h.damage(); }, Face::unreadable, {}},
};

INSTANTIATE_TEST_SUITE_P(WhileAway, HistoryScreenShownAgain, ::testing::ValuesIn(whileAway),
                         [](const ::testing::TestParamInfo<WhileAway>& info) { return std::string(info.param.name); });

TEST_F(HistoryScreenModelTest, DeletingOneRecordAsksThenReportsAndRetries) {
    const auto keep = history.add("keep", 200);
    const auto gone = history.add("gone", 100, "Mail", storage::HistoryRecord::Kind::optimised);
    screen.prepareModel();

    screen.askToDelete(gone);
    EXPECT_EQ(HistoryScreenTexts::deleteOne(screen.confirmingDelete()->kind).title, "Delete this optimized text?");
    // Not one more write succeeds, so the deletion fails. The retry below passes without a reset,
    // so only a single write is refused.
    history.refuseWriteAfter(0);
    screen.confirmDelete();
    // The question is closed although the deletion failed; the retry does not ask again.
    EXPECT_FALSE(screen.confirmingDelete());
    EXPECT_TRUE(toastFailed());
    EXPECT_EQ(toastText(), "Couldn’t delete that dictation");
    EXPECT_EQ(center.current()->action->title, "Try again");
    EXPECT_EQ(visibleTexts(), QStringList({"keep", "gone"}));

    runToastAction();
    EXPECT_FALSE(toastFailed());
    EXPECT_EQ(toastText(), "Dictation deleted");
    EXPECT_EQ(visibleTexts(), QStringList({"keep"}));
    EXPECT_EQ(history.store->records()->size(), 1u);
    (void)keep;
}

TEST_F(HistoryScreenModelTest, RemovingSelectedRecordsCountsFailuresAndRetriesTheWholeList) {
    for (int i = 0; i < 5; ++i) history.add(QString("r%1").arg(i), 100 + i);
    screen.prepareModel();
    screen.beginSelection();
    for (const auto& r : screen.visibleRecords()) screen.toggleSelection(r);
    EXPECT_TRUE(screen.allVisibleSelected());
    screen.askToRemoveSelected();
    EXPECT_EQ(HistoryScreenTexts::removeSelected(screen.selectedRecords().size()).title, "Remove these 5 dictations?");

    // The fourth and fifth writes fail: two of five stay.
    history.refuseWriteAfter(3);
    screen.confirmRemoveSelected();
    EXPECT_FALSE(screen.isSelecting());
    EXPECT_TRUE(screen.selection().isEmpty());
    // One record of the five fails, so the outcome has total 5 and failed 1, and one row is left.
    EXPECT_EQ(toastText(), "1 of 5 couldn’t be deleted");
    EXPECT_EQ(screen.visibleRecords().size(), 1u);

    runToastAction();
    // The retry hands over all five again. Four are already gone and must count as deleted, which
    // gives 5 with no failures.
    EXPECT_EQ(toastText(), "5 dictations deleted");
    EXPECT_TRUE(screen.visibleRecords().empty());
}

TEST_F(HistoryScreenModelTest, SelectAllTouchesVisibleRecordsOnly) {
    const auto a = history.add("alpha one", 300);
    const auto b = history.add("beta", 200);
    const auto c = history.add("alpha two", 100);
    screen.prepareModel();
    screen.beginSelection();
    screen.toggleSelection(b);
    screen.setSearch("alpha");
    EXPECT_FALSE(screen.isPartlySelected());  // b is hidden and does not count
    screen.toggleSelection(a);
    EXPECT_TRUE(screen.isPartlySelected());
    screen.toggleSelectAll();
    EXPECT_TRUE(screen.allVisibleSelected());
    // Both visible rows are ticked and the hidden b stays. Since everything visible is now ticked,
    // the next call clears a and c only.
    EXPECT_EQ(screen.selection(), QSet<QUuid>({a.id, b.id, c.id}));
    screen.toggleSelectAll();
    EXPECT_EQ(screen.selection(), QSet<QUuid>({b.id}));

    // One ticked: singular texts everywhere.
    screen.toggleSelection(c);
    // The set holds b and c, but only c is visible, so the count is 1.
    EXPECT_EQ(HistoryScreenTexts::removeSelected(screen.selectedRecords().size()).title, "Remove this dictation?");
    EXPECT_EQ(HistoryScreenTexts::removeSelectedAccessibility(1), "Remove the 1 selected dictation");
    screen.askToRemoveSelected();
    screen.dismissRemoveSelected();
    // Declining the question keeps clean-up mode and the ticks, so the confirmation below still
    // has c to remove.
    EXPECT_TRUE(screen.isSelecting());
    screen.confirmRemoveSelected();
    EXPECT_EQ(toastText(), "Dictation deleted");

    // Confirming has already ended clean-up mode, so Escape finds nothing to leave and reports
    // that it was not used.
    EXPECT_FALSE(screen.escape());
    screen.beginSelection();
    screen.toggleSelection(a);
    EXPECT_TRUE(screen.escape());
    EXPECT_FALSE(screen.isSelecting());
    EXPECT_TRUE(screen.selection().isEmpty());
}

// A record can disappear between asking and confirming. Its id is still ticked, but no visible
// record matches it, so the removal runs with an empty list: 0 failures of 0 is a success.
TEST_F(HistoryScreenModelTest, SelectionThatVanishedRemovesNothing) {
    const auto a = history.add("a", 1);
    screen.prepareModel();
    screen.beginSelection();
    screen.toggleSelection(a);
    screen.askToRemoveSelected();
    ASSERT_TRUE(history.store->deleteRecord(a.id));
    screen.historyDidChange();
    EXPECT_EQ(HistoryScreenTexts::removeSelected(screen.selectedRecords().size()).title, "Remove these 0 dictations?");
    screen.confirmRemoveSelected();
    EXPECT_EQ(toastText(), "0 dictations deleted");
}

TEST_F(HistoryScreenModelTest, CopyAndRefresh) {
    const auto r = history.add("  spaced text ", 1);
    screen.prepareModel();
    screen.copy(r);
    EXPECT_EQ(copied, QStringList({"  spaced text "}));
    EXPECT_EQ(toastText(), "Copied");

    history.add("second", 2);
    screen.refresh();
    EXPECT_FALSE(screen.isRefreshing());
    EXPECT_EQ(screen.visibleRecords().size(), 2u);

    history.damage();
    screen.refresh();
    // A failed reload keeps the records read before; only the toast tells of it.
    EXPECT_EQ(screen.visibleRecords().size(), 2u);
    EXPECT_EQ(toastText(), "Couldn’t refresh your history");
    EXPECT_TRUE(toastFailed());
}

// Uses a view model of its own with a null toast centre. The deletion must still happen, and the
// fixture's centre must stay empty.
TEST_F(HistoryScreenModelTest, WithoutToastCentreEverythingStillRuns) {
    HistoryScreenModel silent(clock, environment(), nullptr);
    const auto r = history.add("x", 1);
    silent.prepareModel();
    silent.askToDelete(r);
    silent.confirmDelete();
    EXPECT_TRUE(silent.visibleRecords().empty());
    EXPECT_FALSE(center.current());
}

TEST(HistoryScreenTexts, CountedTextsAndLabels) {
    struct Case {
        qsizetype total, failed;
        bool isFailure;
        const char* text;
    };
    // Covers both edges: 0 of 0 is a success although failed equals total, while 3 of 3 gets its
    // own wording. A partial failure such as 2 of 5 names both numbers.
    for (const Case& c : {Case{1, 0, false, "Dictation deleted"}, Case{0, 0, false, "0 dictations deleted"},
                          Case{3, 0, false, "3 dictations deleted"}, Case{3, 3, true, "Couldn’t delete those dictations"},
                          Case{5, 2, true, "2 of 5 couldn’t be deleted"}}) {
        const auto o = HistoryScreenTexts::removal(c.total, c.failed);
        EXPECT_EQ(o.failed, c.isFailure) << c.text;
        EXPECT_EQ(o.text, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(HistoryScreenTexts::removeSelectedTitle(0), "Remove selected");
    EXPECT_EQ(HistoryScreenTexts::removeSelectedTitle(12), "Remove selected (12)");
    EXPECT_EQ(HistoryScreenTexts::removeSelectedAccessibility(0), "Remove selected dictations. Nothing is selected yet.");
    EXPECT_EQ(HistoryScreenTexts::removeSelectedAccessibility(2), "Remove the 2 selected dictations");
    EXPECT_EQ(HistoryScreenTexts::copyAccessibility(storage::HistoryRecord::Kind::optimised), "Copy this optimized text");
    EXPECT_EQ(HistoryScreenTexts::deleteAccessibility(storage::HistoryRecord::Kind::dictation), "Delete this dictation");
    EXPECT_EQ(HistoryScreenTexts::noMatches(""), "No dictations contain “”.");
    // Starting over is withheld for keyOutOfReach alone; the other four causes offer it.
    for (auto cause : {Cause::keyOutOfReach, Cause::keyMissing, Cause::notOurs, Cause::damaged, Cause::unknown})
        EXPECT_EQ(HistoryScreenTexts::notice(Face::unreadable, cause)->offersStartOver, cause != Cause::keyOutOfReach);
    EXPECT_TRUE(HistoryScreenTexts::startOver(Cause::notOurs).message.startsWith("Updating Orvelle"));
}

// Each row's controls carry the row's time and the start of its text, so that a screen reader tells one
// row's buttons from the next one's.
TEST(HistoryScreenTexts, RowControlsAreNamedAfterTheirRow) {
    struct Case {
        QString text, start;
    };
    // Line breaks become spaces. The long sentence and the long word are both cut after 32
    // characters and get an ellipsis, whether or not a word ends there. A rocket takes two UTF-16
    // units in a QString, yet the row of them comes back whole, so the limit counts characters and
    // not units.
    const Case cases[] = {
        {"Short note about lunch.", "Short note about lunch."},
        {"Line one\nline two", "Line one line two"},
        {"A very long dictation that keeps going well past the width", "A very long dictation that keeps\u2026"},
        {"Donaudampfschifffahrtsgesellschaftskapitänsmütze", "Donaudampfschifffahrtsgesellscha\u2026"},
        {"🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀", "🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀🚀"},
    };
    for (const Case& c : cases) EXPECT_EQ(HistoryScreenTexts::textStart(c.text), c.start) << c.text.toStdString();
    // The bullet in the time label turns into "at", so that the name reads as a phrase.
    EXPECT_EQ(HistoryScreenTexts::ofRow("Copy this dictation", "Today \u2022 10:42", "Hello world"),
              "Copy this dictation from Today at 10:42, \u201cHello world\u201d");
    EXPECT_EQ(HistoryScreenTexts::rowAccessibility(storage::HistoryRecord::Kind::optimised, "Yesterday \u2022 09:03"),
              "Optimized text from Yesterday at 09:03");
}

TEST(HistoryScreenTexts, LanguageLabel) {
    // Knows only two codes; any other gives nullopt and so reaches the label's own fallback.
    const auto find = [](const QString& code) -> std::optional<QString> {
        if (code == "en") return "English";
        if (code == "de") return "German";
        return std::nullopt;
    };
    auto record = [](std::optional<QString> lang, std::optional<QString> to) {
        storage::HistoryRecord r;
        if (lang) r.language = LanguageTag(*lang);
        if (to) r.translatedTo = LanguageTag(*to);
        return r;
    };
    EXPECT_EQ(HistoryScreenTexts::languageLabel(record("en", "de"), find), "English → German");
    EXPECT_EQ(HistoryScreenTexts::languageLabel(record(std::nullopt, "de"), find), "→ German");
    // The lookup does not know this code either, so the capitalised word comes from
    // languageLabel() itself.
    EXPECT_EQ(HistoryScreenTexts::languageLabel(record("other", std::nullopt), find), "Other");
    EXPECT_EQ(HistoryScreenTexts::languageLabel(record("Other", std::nullopt), find), "Other");  // unknown code shown as is
    EXPECT_EQ(HistoryScreenTexts::languageLabel(record("xx", std::nullopt), find), "xx");
    EXPECT_EQ(HistoryScreenTexts::languageLabel(record(std::nullopt, std::nullopt), find), "—");
}

}  // namespace

/*
 * Checks the dictionary page's texts, its screen model and the add-word model, the last two
 * against a fixture with a scripted peer and a toast centre. Most outcomes arrive asynchronously,
 * so the tests start an operation, wait for a toast or a state change, and then read the texts.
 * Retries are exercised by running the closure that the failure toast carries. Where one test
 * provokes several toasts, the old one is usually dismissed first so that the next wait cannot be
 * satisfied by it.
 */
#include "dictionary/AddWordModel.h"
#include "dictionary/DictionaryScreenModel.h"
#include "dictionary/DictionaryTexts.h"

#include "core/TelemetryEvent.h"
#include "core/UserDefaults.h"
#include "dictionary/testsupport/DictionaryFixture.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::dictionary;
using namespace orvelle::testing;

namespace {


// Takes the id from the last path segment of each DELETE request, in the order the server recorded
// them.
QStringList deletedIds(const LoopbackHttpServer& server) {
    QStringList ids;
    for (const auto& r : server.requests())
        if (r.method == "DELETE") ids.append(r.path.section('/', -1));
    return ids;
}

}  // namespace

TEST(DictionaryTexts, CountedAndLabelledTexts) {
    using namespace DictionaryTexts;
    EXPECT_EQ(removeSelectedTitle(0), "Remove selected");
    EXPECT_EQ(removeSelectedTitle(3), "Remove selected (3)");
    EXPECT_EQ(removeSelectedAccessibleName(0), "Remove selected words. Nothing is selected yet.");
    EXPECT_EQ(removeSelectedAccessibleName(1), "Remove the 1 selected word");
    EXPECT_EQ(removeSelectedAccessibleName(2), "Remove the 2 selected words");
    EXPECT_EQ(confirmRemoveSelectedTitle(1), "Remove this word?");
    EXPECT_EQ(confirmRemoveSelectedTitle(4), "Remove these 4 words?");
    // Each row is failed, total and expected text. The 0 of 0 row matters because there failed
    // also equals total, yet the text must report success.
    const std::tuple<int, int, const char*> outcomes[] = {
        {0, 1, "Word removed"},
        {0, 4, "4 words removed"},
        {0, 0, "0 words removed"},
        {3, 3, "Couldn\u2019t remove those words"},
        {1, 1, "Couldn\u2019t remove that word"},
        {1, 3, "1 of 3 words couldn\u2019t be removed"},
    };
    for (const auto& [failed, total, text] : outcomes) EXPECT_EQ(removedWordsToast(failed, total), text);
    // The search text is quoted with its spaces, not trimmed.
    EXPECT_EQ(emptyMessage(" x "), "No words match \u201C x \u201D.");
    EXPECT_EQ(emptyMessage(""), "Nothing here yet. Words appear as Orvelle learns them, or add your own.");
    EXPECT_EQ(timesUsedText(3), "3\u00D7");
    EXPECT_EQ(timesUsedText(std::nullopt), "\u2014");
    EXPECT_EQ(lastUsedText(std::nullopt), "\u2014");
    // The explicit locale makes the expected text independent of the machine's settings. Noon UTC
    // stays on 5 January in time zones less than twelve hours away from UTC.
    EXPECT_EQ(lastUsedText(QDateTime(QDate(2025, 1, 5), QTime(12, 0), Qt::UTC), "en_US"), "Jan 5, 2025");
    using S = DictionaryWord::Source;
    EXPECT_EQ(sourceLabel(S::of(S::Kind::systemLearned)), "System Learned");
    EXPECT_EQ(sourceLabel(S::other("zoom")), "Zoom");
    // Capitalising also lowers the remaining letters of each word.
    EXPECT_EQ(sourceLabel(S::other("mIcrosoft TEAMS")), "Microsoft Teams");
    EXPECT_EQ(sourceMark(S::other("x")), (SourceMark{"book", QColor(107, 114, 128)}));
    EXPECT_EQ(sourceMark(S::of(S::Kind::dictation)).glyph, "mic");
}

TEST(DictionaryScreenModel, TicksOfHiddenWordsAreKeptButNeitherCountedNorRemoved) {
    DictionaryFixture f;
    f.peer.setWords({W("1", "Ada"), W("2", "Adam"), W("3", "Bob")});
    f.load();
    DictionaryScreenModel screen(f.model, &f.toasts);
    EXPECT_EQ(screen.cleanUpArea(), DictionaryScreenModel::CleanUpArea::offer);
    screen.enterCleanUp();
    // Bob is ticked while visible; the search below then hides him, leaving Ada and Adam.
    screen.toggleSelection("3");
    f.model.setSearch("ada");
    EXPECT_TRUE(screen.selectedWords().isEmpty());
    EXPECT_FALSE(screen.isSelectionMixed());
    screen.toggleSelectAll();  // ticks only the visible two
    EXPECT_TRUE(screen.allVisibleSelected());
    // The two visible words plus the hidden tick on 3.
    EXPECT_EQ(screen.selection().size(), 3);
    // Unticks Adam, so one of the two visible words is ticked.
    screen.toggleSelection("2");
    EXPECT_TRUE(screen.isSelectionMixed());
    // From the mixed state the first call completes the ticks and the second removes them.
    screen.toggleSelectAll();
    screen.toggleSelectAll();  // all visible ticked -> unticks them, leaves the hidden tick
    EXPECT_EQ(screen.selection(), QSet<QString>{"3"});

    f.model.setSearch("zzz");  // clean up stays on offer though the search hides every word
    // Leaving drops hidden ticks as well, unlike toggleSelectAll, which touches only visible
    // words.
    screen.leaveCleanUp();
    EXPECT_TRUE(screen.selection().isEmpty());
    EXPECT_EQ(screen.cleanUpArea(), DictionaryScreenModel::CleanUpArea::offer);
}

TEST(DictionaryScreenModel, APartlyFailedRemovalRetriesOnlyTheWordsThatStayed) {
    DictionaryFixture f;
    f.peer.setWords({W("a", "one"), W("b", "two"), W("c", "three"), W("d", "four")});
    f.load();
    // One refusal among three ticked words gives the partial outcome. The fourth word is never
    // ticked, so the total must read 3, not 4.
    f.peer.refuseDelete("b");
    DictionaryScreenModel screen(f.model, &f.toasts);
    screen.enterCleanUp();
    for (const char* id : {"a", "b", "c"}) screen.toggleSelection(id);
    screen.confirmRemoveSelected();
    EXPECT_FALSE(screen.isSelecting());
    // Read without waiting: clean-up mode has ended and the model must already report the removal
    // as running when the call returns.
    EXPECT_EQ(screen.cleanUpArea(), DictionaryScreenModel::CleanUpArea::removing);
    ASSERT_TRUE(waitUntil([&] { return f.toasts.current().has_value(); }));
    EXPECT_EQ(f.toasts.current()->kind, ui::ToastCenter::Kind::failed);
    EXPECT_EQ(f.toastText(), "1 of 3 words couldn\u2019t be removed");
    ASSERT_TRUE(f.toasts.current()->action.has_value());
    EXPECT_EQ(f.toasts.current()->action->title, "Try again");

    // Forgets the first round's requests, so that deletedIds below sees only those of the retry.
    f.cp.server.clearRequests();
    // Copied out before the dismissal, which empties the current toast. Without the dismissal the
    // next wait would end at once on the old toast.
    const auto again = f.toasts.current()->action->run;
    f.toasts.dismiss();
    again();
    ASSERT_TRUE(waitUntil([&] { return f.toasts.current().has_value(); }));
    EXPECT_EQ(deletedIds(f.cp.server), QStringList{"b"});
    // The retry covers a single word, so one failure out of one gives the singular text for a
    // complete failure, not "1 of 1".
    EXPECT_EQ(f.toastText(), "Couldn\u2019t remove that word");

    f.peer.refuseDelete("b", 404);  // gone meanwhile: counts as removed
    f.toasts.current()->action->run();
    // The failed toast was not dismissed this time, so the wait looks for the change of kind
    // instead of for any toast.
    ASSERT_TRUE(waitUntil([&] { return f.toasts.current()->kind == ui::ToastCenter::Kind::done; }));
    EXPECT_EQ(f.toastText(), "Word removed");
}

TEST(DictionaryScreenModel, RemovalRefreshAndQueryOutcomesAreToasts) {
    DictionaryFixture f;
    f.peer.setWords({W("a", "one"), W("b", "two")});
    f.load();
    DictionaryScreenModel screen(f.model, &f.toasts);

    f.peer.refuseDelete("a");
    screen.removeWord(f.model.phase().words[0]);
    ASSERT_TRUE(f.waitForToast() || f.toasts.current());
    ASSERT_TRUE(waitUntil([&] { return f.toasts.current() && f.toasts.current()->kind == ui::ToastCenter::Kind::failed; }));
    EXPECT_EQ(f.toastText(), "Couldn\u2019t remove \u201Cone\u201D");

    f.toasts.dismiss();
    // The refused word is still in the list, so index 1 is still "two".
    screen.removeWord(f.model.phase().words[1]);
    ASSERT_TRUE(waitUntil([&] { return f.toasts.current().has_value(); }));
    EXPECT_EQ(f.toastText(), "Removed \u201Ctwo\u201D");

    f.toasts.dismiss();
    f.peer.failListings(503, 1);
    screen.reloadList();
    ASSERT_TRUE(waitUntil([&] { return f.toasts.current().has_value(); }));
    EXPECT_EQ(f.toastText(), "Couldn\u2019t refresh your Dictionary");

    f.toasts.dismiss();
    // Only one listing fails, which lets the retry further down succeed without resetting the
    // peer.
    f.peer.failListings(503, 1);
    screen.requery(DictionarySort::mostUsed, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return f.toasts.current().has_value(); }));
    EXPECT_EQ(f.toastText(), "Couldn\u2019t change what your Dictionary shows");
    // A failed query change leaves the earlier sort in force.
    EXPECT_EQ(f.model.sort(), DictionarySort::recent);
    // The closure kept the requested sort, so running it applies mostUsed although the model still
    // reports recent.
    f.toasts.current()->action->run();
    ASSERT_TRUE(waitUntil([&] { return f.model.sort() == DictionarySort::mostUsed && !f.model.isReloading(); }));

    // An empty selection still ends with its done toast.
    f.toasts.dismiss();
    // The toast is read with no wait, so with nothing to remove the model must call back before
    // removeWords returns.
    screen.removeWords({});
    EXPECT_EQ(f.toastText(), "0 words removed");
}

TEST(AddWordModel, AddsTrimmedWordReportsTheEventClosesAndToasts) {
    DictionaryFixture f;
    f.load();
    InMemoryUserDefaults defaults;
    QList<TelemetryEvent> events;
    AddWordModel add(f.model, &f.toasts, defaults, [&](const TelemetryEvent& e) { events.append(e); });
    int closeRequests = 0;
    QObject::connect(&add, &AddWordModel::closeRequested, [&] { ++closeRequests; });

    // Spaces, tabs and the em space count as blank, but a lone newline does not.
    const std::pair<const char*, bool> words[] = {{"", false}, {" \t\u2003", false}, {"\n", true}, {" a ", true}};
    for (const auto& [word, ok] : words) {
        add.setWord(QString::fromUtf8(word));
        EXPECT_EQ(add.canAdd(), ok) << word;
    }
    // Empties the field so that the first appear can fill it; the second must not replace the word
    // already there.
    add.setWord({});
    add.appear("Kubernetes");
    EXPECT_EQ(add.word(), "Kubernetes");
    add.appear("other");
    EXPECT_EQ(add.word(), "Kubernetes");

    add.setWord("  Acme\t");
    add.setCategory("Organisation");
    add.add();
    EXPECT_FALSE(add.isAddEnabled());  // adding
    // The close request marks the successful end of the add, so the toast, event and stored word
    // can be checked after it.
    ASSERT_TRUE(waitUntil([&] { return closeRequests == 1; }));
    EXPECT_EQ(f.toastText(), "Added \u201CAcme\u201D to your Dictionary");
    // The onboarding flag is not set yet, which makes the context tutorial. Once it is set below,
    // the last event must be live.
    EXPECT_EQ(events, QList<TelemetryEvent>{TelemetryEvent::dictionaryWordAdded(TelemetryContext::tutorial,
                                                                                 DictionarySource::appScreen)});
    EXPECT_EQ(f.peer.words().first().word, "Acme");
    EXPECT_EQ(f.peer.words().first().kind, "word");  // "Organisation" has no kind on the service

    defaults.setBoolean("mac.onboarding.complete", true);
    f.peer.failAdds(503);
    add.setWord("Nope");
    add.add();
    // A failed add sends no close request, so the wait watches the model's adding state instead.
    ASSERT_TRUE(waitUntil([&] { return !f.model.isAdding(); }));
    EXPECT_EQ(closeRequests, 1);
    // The entered word and category survive the failure, so the second add() works without typing
    // them again.
    EXPECT_EQ(add.word(), "Nope");
    EXPECT_EQ(add.category(), "Organisation");
    EXPECT_TRUE(f.model.addFailure().has_value());
    f.peer.failAdds(0);
    add.add();
    ASSERT_TRUE(waitUntil([&] { return closeRequests == 2; }));
    EXPECT_EQ(events.last(), TelemetryEvent::dictionaryWordAdded(TelemetryContext::live, DictionarySource::appScreen));
}

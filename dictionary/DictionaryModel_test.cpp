/*
 * Runs the dictionary model against a real client and a scripted test server, with a hand-driven
 * clock in place of real timers. Requests travel asynchronously, so a test starts an operation,
 * waits for its callback and then checks the phase, the visible ids or the number of listings.
 * Retry and home-word timers fire when the test advances the clock, which makes a pending timer
 * something that can be asserted. Checks placed straight after a call, before any waiting, pin
 * down what the model does synchronously.
 */
#include "dictionary/DictionaryModel.h"

#include "dictionary/LiveDictionary.h"
#include "dictionary/testsupport/DictionaryPeer.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::dictionary;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

using Kind = DictionaryModel::Phase::Kind;

// Declaration order matters: the peer is built on cp.server and the model on cp.transport, so cp
// must be created first and destroyed last.
struct ModelFixture {
    ControlPlaneFixture cp;
    DictionaryPeer peer{cp.server};
    ManualClock clock;
    DictionaryModel model{std::make_shared<LiveDictionary>(services::DictionaryClient(cp.transport)), clock};

    // Takes any operation that accepts a plain callback and waits until that callback has run.
    // Operations reporting a bool are wrapped by the caller.
    void settle(const std::function<void(std::function<void()>)>& start) {
        bool done = false;
        start([&done] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // Suits listings that need no retry. The clock stands still here, so a failure waiting for the
    // retry timer would never settle.
    void load() {
        settle([&](auto done) { model.loadIfIdle(done); });
    }
    // Runs an operation whose failed first listing waits for the retry timer.
    void loadThroughRetry() {
        bool done = false;
        model.loadIfIdle([&done] { done = true; });
        // The timer is created when the first failure arrives, so the clock must not move before
        // it is pending: an earlier advance would pass without firing it.
        ASSERT_TRUE(waitUntil([&] { return done || clock.pendingCount() > 0; }));
        clock.advance(DictionaryModel::retryDelay);
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // Uses EXPECT_TRUE since the fatal ASSERT macros need a function returning void; an add that
    // does not answer counts as false.
    bool add(const QString& word, std::optional<QString> category = std::nullopt) {
        std::optional<bool> result;
        model.add(word, category, [&result](bool ok) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }
    // Goes through visibleWords(), so the ids reflect search, grouping and pins rather than the
    // raw listing.
    QStringList visibleIds() const {
        QStringList ids;
        for (const auto& w : model.visibleWords()) ids.append(w.id);
        return ids;
    }
};

QString unavailableText() { return QStringLiteral("The connection service is unavailable. Try again shortly."); }

}  // namespace

// Two listings are the first attempt plus its single retry.
TEST(DictionaryModel, FirstLoadRetriesOnceThenFailsWithTheServiceText) {
    ModelFixture f;
    f.peer.failListings(503);
    f.loadThroughRetry();
    EXPECT_EQ(f.peer.listings(), 2);
    EXPECT_EQ(f.model.phase(), DictionaryModel::Phase::failed(unavailableText()));
    EXPECT_FALSE(f.model.lastFailureWasAuth());

    // Already failed: loadIfIdle does nothing.
    f.settle([&](auto done) { f.model.loadIfIdle(done); });
    EXPECT_EQ(f.peer.listings(), 2);
}

// One listing fails and the next succeeds, so the retry ends in the loaded phase and no failure is
// shown.
TEST(DictionaryModel, AFirstLoadThatFailsOnceLoadsOnTheRetry) {
    ModelFixture f;
    f.peer.setWords({W("1", "Ada")});
    f.peer.failListings(-1, 1);
    f.loadThroughRetry();
    EXPECT_EQ(f.model.phase().kind, Kind::loaded);
    EXPECT_TRUE(f.model.hasLoadedOnce());
}

// load() does not move the clock, so its return already shows that the failure was reported
// without a retry timer.
TEST(DictionaryModel, ARejectedLoginIsNotRetried) {
    ModelFixture f;
    f.peer.failListings(401);
    f.load();
    EXPECT_EQ(f.clock.pendingCount(), 0u);
    EXPECT_EQ(f.model.phase(), DictionaryModel::Phase::failed("Your session expired. Sign in again."));
    EXPECT_TRUE(f.model.lastFailureWasAuth());
}

TEST(DictionaryModel, AddTrimsTheWordPinsItFirstAndReportsFailures) {
    ModelFixture f;
    f.peer.setWords({W("1", "Ada", "person"), W("2", "Bob", "person")});
    // A requery also works from the idle phase, so no load is needed before it.
    f.settle([&](auto done) { f.model.requery(std::nullopt, QString("person"), std::nullopt, [done](bool) { done(); }); });
    ASSERT_EQ(f.model.phase().words.size(), 2);

    // U+3000, the ideographic space, counts as blank too. The add ends before isAdding is raised
    // or a request is sent.
    EXPECT_FALSE(f.add(" \t\u3000 "));
    EXPECT_FALSE(f.model.isAdding());
    EXPECT_EQ(f.peer.words().size(), 2);

    // Outside the kind filter, yet shown first; the service stores the trimmed word.
    EXPECT_TRUE(f.add(" Acme\u00A0", QStringLiteral("Organisation")));
    EXPECT_EQ(f.peer.words().first().word, "Acme");
    EXPECT_EQ(f.peer.words().first().kind, "word");
    const QString acme = f.model.recentlyAdded().value(0);
    EXPECT_EQ(f.visibleIds(), (QStringList{acme, "1", "2"}));
    // The inner empty optional clears the kind filter; a bare nullopt in that position would have
    // kept "person".
    f.settle([&](auto done) { f.model.requery(std::nullopt, std::optional<QString>(), std::nullopt, [done](bool) { done(); }); });
    EXPECT_TRUE(f.add("Orvelle", QStringLiteral("People")));
    const QString orvelle = f.model.recentlyAdded().value(0);
    // The latest addition comes before the earlier one, and both before the ordinary words.
    EXPECT_EQ(f.visibleIds(), (QStringList{orvelle, acme, "1", "2"}));

    // The search hides a pinned word like any other.
    f.model.setSearch("ACM");
    EXPECT_EQ(f.visibleIds(), QStringList{acme});
    f.model.setSearch("zzz");
    EXPECT_TRUE(f.visibleIds().isEmpty());
    f.model.setSearch({});

    f.peer.failAdds(503);
    EXPECT_FALSE(f.add("Nope"));
    EXPECT_EQ(f.model.addFailure(), unavailableText());
    EXPECT_FALSE(f.model.isAdding());
    f.peer.failAdds(0);
    // The old failure is cleared when the next add starts, so it is gone after this success.
    EXPECT_TRUE(f.add("Yes"));
    EXPECT_EQ(f.model.addFailure(), std::nullopt);
}

TEST(DictionaryModel, AddingWhileTheListFailedKeepsTheFailureAndPinsTheWord) {
    ModelFixture f;
    f.peer.setWords({W("1", "Ada")});
    // Without a count the failure goes on, so the listing made after the add fails as well.
    f.peer.failListings(503);
    f.loadThroughRetry();
    ASSERT_EQ(f.model.phase().kind, Kind::failed);
    EXPECT_TRUE(f.add("Acme"));
    EXPECT_EQ(f.model.phase().kind, Kind::failed);  // not a loaded dictionary of one word

    f.peer.failListings(0, 0);
    f.settle([&](auto done) { f.model.retry(done); });
    ASSERT_EQ(f.model.phase().kind, Kind::loaded);
    // The id was pinned while the list was in its failed phase, and the pin still holds once a
    // listing succeeds.
    EXPECT_EQ(f.model.visibleWords().value(0).word, "Acme");
    EXPECT_EQ(f.model.visibleWords().size(), 2);
}

// Covers three paths: no list yet, a refusal that restores the list, and a removal that sticks.
TEST(DictionaryModel, RemoveTakesTheWordOutAtOnceAndPutsItBackWhenRefused) {
    ModelFixture f;
    f.peer.setWords({W("1", "Ada"), W("2", "Bob"), W("3", "Cy")});
    std::optional<bool> result;
    DictionaryWord bob;
    bob.id = "2";
    f.model.remove(bob, [&](bool ok) { result = ok; });
    // The answer comes inside the call, which is why no wait is needed, and the request count
    // shows the server was not asked.
    EXPECT_EQ(result, false);  // nothing loaded yet
    EXPECT_EQ(f.cp.server.requestCount(), 0);

    f.load();
    bob = f.model.phase().words[1];
    f.peer.refuseDelete("2", 500);
    result.reset();
    f.model.remove(bob, [&](bool ok) { result = ok; });
    // Checked before waiting: Bob is hidden while the request is still open.
    EXPECT_EQ(f.visibleIds(), (QStringList{"1", "3"}));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // Bob returns between the others and not at the end, because the whole earlier list is
    // restored.
    EXPECT_EQ(f.visibleIds(), (QStringList{"1", "2", "3"}));

    result.reset();
    f.model.remove(f.model.phase().words[0], [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(f.visibleIds(), (QStringList{"2", "3"}));
}

TEST(DictionaryModel, ClearReportsTheRefusedIdsAndReloadsWithALoadingPhase) {
    ModelFixture f;
    f.peer.setWords({W("a", "one"), W("b", "two"), W("c", "three"), W("d", "four")});
    f.load();
    f.peer.refuseDelete("b");
    std::optional<QStringList> refused;
    bool sawLoading = false;
    // The loading phase has passed by the time the callback runs, so it must be caught from the
    // signal; |= keeps it once seen.
    QObject::connect(&f.model, &DictionaryModel::phaseChanged, [&] { sawLoading |= f.model.phase().kind == Kind::loading; });
    f.model.clear(f.model.phase().words.mid(0, 3), [&](QStringList ids) { refused = ids; });
    EXPECT_TRUE(f.model.isClearing());
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    // Of a, b and c, b is refused, and d was not in the request, so the new listing holds b and d.
    EXPECT_EQ(*refused, QStringList{"b"});
    EXPECT_TRUE(sawLoading);
    EXPECT_FALSE(f.model.isClearing());
    EXPECT_EQ(f.visibleIds(), (QStringList{"b", "d"}));

    // After one successful load, a failing fetch after a clear fails at once.
    f.peer.failListings(503);
    refused.reset();
    // Index 1 is d. It is cleared, so no id is refused although the listing that follows fails.
    f.model.clear({f.model.phase().words[1]}, [&](QStringList ids) { refused = ids; });
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    EXPECT_TRUE(refused->isEmpty());
    EXPECT_EQ(f.model.phase().kind, Kind::failed);
    // hasLoadedOnce is true by now, so the fetch is not allowed a retry and leaves no timer
    // behind.
    EXPECT_EQ(f.clock.pendingCount(), 0u);

    refused.reset();
    // An empty request answers inside the call.
    f.model.clear({}, [&](QStringList ids) { refused = ids; });
    EXPECT_EQ(refused, QStringList{});
}

TEST(DictionaryModel, AFailedRequeryPutsTheQueryAndThePhaseBack) {
    ModelFixture f;
    f.peer.setWords({W("1", "Ada", "person"), W("2", "Orvelle", "project")});
    f.load();
    const auto loaded = f.model.phase();
    std::optional<bool> ok;
    // One failure is enough here: a requery does not retry by itself, and the later requeries must
    // succeed.
    f.peer.failListings(503, 1);
    f.model.requery(DictionarySort::alphabetical, QString("project"), std::nullopt, [&](bool r) { ok = r; });
    // Sort and phase change before the answer arrives, so both are checked without waiting.
    EXPECT_EQ(f.model.phase().kind, Kind::loading);
    EXPECT_EQ(f.model.sort(), DictionarySort::alphabetical);
    ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);
    EXPECT_EQ(f.model.sort(), DictionarySort::recent);
    EXPECT_EQ(f.model.kindFilter(), std::nullopt);
    // Compares the whole phase, words included, so a restored kind with an emptied list would not
    // pass.
    EXPECT_EQ(f.model.phase(), loaded);

    // Only a new sort keeps the filters; a filter given as none removes it.
    f.settle([&](auto done) { f.model.requery(std::nullopt, QString("project"), std::nullopt, [done](bool) { done(); }); });
    // The kind filter "project" stays because its outer optional is empty, and Orvelle remains the
    // one match.
    f.settle([&](auto done) { f.model.requery(DictionarySort::alphabetical, std::nullopt, std::nullopt, [done](bool) { done(); }); });
    EXPECT_EQ(f.model.kindFilter(), "project");
    EXPECT_EQ(f.visibleIds(), QStringList{"2"});
    f.settle([&](auto done) {
        f.model.requery(std::nullopt, std::optional<QString>(), std::nullopt, [done](bool) { done(); });
    });
    EXPECT_EQ(f.model.kindFilter(), std::nullopt);
    // The alphabetical sort from the previous step is still set, and gives Ada before Orvelle.
    EXPECT_EQ(f.visibleIds(), (QStringList{"1", "2"}));
}

TEST(DictionaryModel, ReloadWhileReloadingAnswersAtOnceWithoutARequest) {
    ModelFixture f;
    f.load();
    f.cp.server.clearRequests();
    // The delay keeps the first reload open while the second is made.
    f.peer.delayListings(200ms);
    std::optional<bool> first, second;
    f.model.reload([&](bool r) { first = r; });
    f.model.reload([&](bool r) { second = r; });
    EXPECT_EQ(second, true);
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    // One request proves that the second reload sent nothing. The default query also fills the
    // home words from the same listing, so no extra one is counted.
    EXPECT_EQ(f.cp.server.requestCount(), 1);
    f.peer.failListings(503);
    first.reset();
    f.model.reload([&](bool r) { first = r; });
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    // A failed reload reports false but leaves the loaded words in place.
    EXPECT_EQ(f.model.phase().kind, Kind::loaded);
}

TEST(DictionaryModel, VisibleWordsSearchAndGroupByKind) {
    ModelFixture f;
    DictionaryPeer::Word replaced = W("5", "gonna", "slang");
    replaced.replacement = "going to";
    f.peer.setWords({W("1", "Zed", "jargon"), W("2", "\u00C9mile", "person"), W("3", "Apollo", "project"),
                     W("4", "Alpha", "jargon"), replaced});
    f.settle([&](auto done) { f.model.requery(DictionarySort::kind, std::nullopt, std::nullopt, [done](bool) { done(); }); });
    // The groups run jargon, person, project, slang. The model's sort compares categories alone,
    // so Alpha stands before Zed because the listing has them in that order.
    EXPECT_EQ(f.visibleIds(), (QStringList{"4", "1", "2", "3", "5"}));

    const std::pair<const char*, QStringList> searches[] = {
        {"e\u0301mile", {"2"}},  // canonically equal
        {"\u00E9MILE", {"2"}},   // other letter case
        {"GOING", {"5"}},        // the replacement part of the display text
        {"Zed ", {}},            // untrimmed
    };
    for (const auto& [search, ids] : searches) {
        f.model.setSearch(QString::fromUtf8(search));
        // The search text is streamed into the message, which tells the rows of the table apart
        // when one fails.
        EXPECT_EQ(f.visibleIds(), ids) << search;
    }
}

// The first half uses the default query, where the loaded list doubles as the home list; the
// second sets a filter, so home words need a listing of their own.
TEST(DictionaryModel, HomeWordsFollowTheDefaultQueryOrAreFetchedSeparately) {
    ModelFixture f;
    f.peer.setWords({W("1", "Ada", "person"), W("2", "Orvelle", "project")});
    f.load();
    ASSERT_TRUE(f.model.homeWords().has_value());
    EXPECT_EQ(f.model.homeWords()->size(), 2);

    f.settle([&](auto done) { f.model.requery(std::nullopt, QString("person"), std::nullopt, [done](bool) { done(); }); });
    EXPECT_EQ(f.model.homeWords()->size(), 2);  // kept until the separate listing answers
    const int before = f.peer.listings();
    f.clock.advance(DictionaryModel::homeWordsDelay);
    // Exactly one more listing after the delay, although the phase went through loading and
    // loaded.
    ASSERT_TRUE(waitUntil([&] { return f.peer.listings() == before + 1; }));

    f.peer.setWords({W("3", "Cy")});
    f.peer.failListings(503, 1);
    // The list holds Ada, so the failed refresh changes nothing and does not restart the home
    // timer; the successful reload does.
    f.settle([&](auto done) { f.model.refresh(done); });  // fails quietly: no phase change...
    f.settle([&](auto done) { f.model.reload([done](bool) { done(); }); });  // ...this one loads
    f.peer.failListings(503, 1);
    f.clock.advance(DictionaryModel::homeWordsDelay);
    // A failed home listing sends no signal to wait for, so the test gives it a fixed time to
    // arrive.
    spinFor(100ms);
    ASSERT_TRUE(f.model.homeWords().has_value());
    // The server now has one word; a size of 2 therefore shows the older home list was kept.
    EXPECT_EQ(f.model.homeWords()->size(), 2);  // a failed listing keeps the old value
}

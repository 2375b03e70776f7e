/*
 * Runs the live dictionary against a local peer that plays the service, and checks three things:
 * the requests sent, the values returned and the messages logged. Each test builds its own
 * fixture, sets words or failures on the peer, awaits one or more calls and then reads the
 * recorded requests. Further cases check the conversion of entries, categories and sort orders
 * without a server.
 */
#include "dictionary/LiveDictionary.h"

#include "dictionary/testsupport/DictionaryPeer.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "testing/LogCapture.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::dictionary;
using namespace orvelle::testing;

namespace {

// Log category under which the dictionary's messages are looked up in the captured log.
const QString kLog = QStringLiteral("OrvelleMac.dictionary");

// The order of the members matters: the peer is built on the server and the dictionary on the
// transport, both inside cp, so cp has to come first.
struct LiveFixture {
    ControlPlaneFixture cp;
    DictionaryPeer peer{cp.server};
    LiveDictionary dictionary{services::DictionaryClient(cp.transport)};
};

// Gives an empty string when the query has no such parameter.
QString param(const HttpRequest& r, const char* name) { return QUrlQuery(r.query).queryItemValue(name); }

}  // namespace

TEST(LiveDictionary, ListingPagesThroughTheServiceUpToFiveThousandWords) {
    LiveFixture f;
    // At 200 words a page, 450 words take three requests of 200, 200 and 50, and the last one
    // starts at cursor 400.
    f.peer.fill(450);
    auto few = await(f.dictionary.list(std::nullopt, std::nullopt, "times_used", false));
    ASSERT_TRUE(few.has_value());
    EXPECT_EQ(few->size(), 450);
    EXPECT_EQ(few->first().id, "g0");
    EXPECT_EQ(few->last().id, "g449");
    const auto requests = f.cp.server.requests();
    ASSERT_EQ(requests.size(), 3);
    // The first page carries no cursor, and absent filters are left out of the query instead of
    // being sent empty.
    EXPECT_EQ(requests[0].query, "sort=times_used&order=desc&limit=200");
    EXPECT_EQ(param(requests[2], "cursor"), "400");

    // Without this the three earlier requests would be added to the count of 25 below.
    f.cp.server.clearRequests();
    // More words than the page limit allows: 25 pages of 200 stop at 5000, and the remaining 1000
    // are cut off without an error.
    f.peer.fill(6000);
    auto capped = await(f.dictionary.list(std::nullopt, std::nullopt, "last_used", false));
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->size(), 5000);
    EXPECT_EQ(f.cp.server.requestCount(), 25);
}

TEST(LiveDictionary, ListingPassesFiltersAndFallsBackToLastUseForAnUnknownKey) {
    LiveFixture f;
    f.peer.setWords({W("1", "Ada", "person"), W("2", "Orvelle", "project", "slack")});
    // Filters use the service's terms, here "person", while the word that comes back carries the
    // application's category "People".
    auto people = await(f.dictionary.list(QStringLiteral("person"), std::nullopt, "word", true));
    ASSERT_TRUE(people.has_value());
    ASSERT_EQ(people->size(), 1);
    EXPECT_EQ(people->first().category, "People");
    // "popularity" is no sort key of the client, so last_used is sent in its place; the ascending
    // order asked for survives.
    auto odd = await(f.dictionary.list(std::nullopt, QStringLiteral("slack"), "popularity", true));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->size(), 1);
    const auto requests = f.cp.server.requests();
    EXPECT_EQ(requests[0].query, "sort=word&order=asc&limit=200&kind=person");
    EXPECT_EQ(requests[1].query, "sort=last_used&order=asc&limit=200&source=slack");
}

TEST(LiveDictionary, AFailedPageDropsTheWholeListing) {
    LiveFixture f;
    f.peer.fill(10);
    // A 503 has to come back as an unavailable service, not as an empty list that would look like
    // a dictionary without words.
    f.peer.failListings(503);
    auto r = await(f.dictionary.list(std::nullopt, std::nullopt, "word", true));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), services::ControlPlaneFailure::Kind::unavailable);
}

TEST(LiveDictionary, EntriesBecomeDisplayWords) {
    struct Case {
        services::DictionaryEntry entry;
        QString display;
        DictionaryWord::Source source;
        std::optional<QString> category;
    };
    using S = DictionaryWord::Source;
    // Builds an entry with a fixed id and use count, so that the cases differ just in the fields
    // that shape the display text, source and category.
    const auto e = [](QString word, std::optional<QString> rep, std::optional<QString> heard, QString kind, QString source) {
        services::DictionaryEntry d;
        d.id = "x";
        d.word = word;
        d.replacement = rep;
        d.heardAs = heard;
        d.kind = kind;
        d.source = source;
        d.timesUsed = 3;
        return d;
    };
    // A replacement wins over the heard text: the first case has both and shows only "going to".
    // Kinds and sources match by exact case, so "Person" gives no category and "Slack" stays an
    // `other` source with its text, while "system" and "system_learned" both mean a learned word.
    // The kind "word" has no category either.
    const Case cases[] = {
        {e("gonna", "going to", "gona", "person", "system"), "gonna \u2192 going to", S::of(S::Kind::systemLearned), "People"},
        {e("Acme", QString(""), std::nullopt, "Person", "system_learned"), "Acme \u2192 ", S::of(S::Kind::systemLearned), std::nullopt},
        {e("Kubernetes", std::nullopt, "cooper netties", "jargon", "user_added"), "Kubernetes \u2190 cooper netties",
         S::of(S::Kind::userAdded), "Jargon"},
        {e("Orvelle", std::nullopt, std::nullopt, "project", "Slack"), "Orvelle", S::other("Slack"), "Projects"},
        {e("\u0645\u0631\u062D\u0628\u0627", std::nullopt, std::nullopt, "word", ""), "\u0645\u0631\u062D\u0628\u0627", S::other(""),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const DictionaryWord w = DictionaryWord::fromEntry(c.entry);
        EXPECT_EQ(w.word, c.display);
        // Compared as a bool because the test gives no way to print a Source; the display text
        // names the failing case.
        EXPECT_TRUE(w.source == c.source) << c.display.toStdString();
        EXPECT_EQ(w.category, c.category) << c.display.toStdString();
        EXPECT_EQ(w.timesUsed, 3);
    }
    // Two `other` sources are equal only if their kept texts are.
    EXPECT_FALSE(S::other("a") == S::other("b"));
    EXPECT_EQ(kindForCategory(QStringLiteral("Projects")), "project");
    // An unknown category and a missing one both give no kind, so callers cannot tell them apart
    // by the result.
    EXPECT_EQ(kindForCategory(QStringLiteral("Organisation")), std::nullopt);
    EXPECT_EQ(kindForCategory(std::nullopt), std::nullopt);
}

TEST(LiveDictionary, AddSendsTheKindOfAKnownCategoryOnlyAndLogs) {
    LiveFixture f;
    LogCapture log;
    auto added = await(f.dictionary.add("Orvelle", std::nullopt, QStringLiteral("Projects")));
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->category, "Projects");
    // "Organisation" is not in the table; the request below shows that the word is sent alone,
    // with no kind field.
    await(f.dictionary.add("Acme", std::nullopt, QStringLiteral("Organisation")));
    const auto requests = f.cp.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].json().object(), (QJsonObject{{"word", "Orvelle"}, {"kind", "project"}}));
    EXPECT_EQ(requests[1].json().object(), (QJsonObject{{"word", "Acme"}}));
    EXPECT_TRUE(log.contains(kLog, "word added \u2014 the service returned id " + added->id));

    // Set after the two successful adds, so only the third one meets the failure.
    f.peer.failAdds(500);
    auto refused = await(f.dictionary.add("Nope", std::nullopt, std::nullopt));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(log.contains(kLog, "add refused by the service: unexpectedStatus(500)"));
}

TEST(LiveDictionary, LearnSendsTheHeardTextWithoutKindAndShowsIt) {
    LiveFixture f;
    LogCapture log;
    auto learned = await(f.dictionary.learn("Kubernetes", "cooper netties"));
    ASSERT_TRUE(learned.has_value());
    EXPECT_EQ(learned->word, "Kubernetes \u2190 cooper netties");
    // The body has no kind field, so the "jargon" in the log line below can only come from the
    // peer's answer.
    EXPECT_EQ(f.cp.onlyRequest().json().object(), (QJsonObject{{"word", "Kubernetes"}, {"heard_as", "cooper netties"}}));
    EXPECT_TRUE(log.contains(kLog, "word learned \u2014 the service returned id " + learned->id + ", kind jargon"));
}

TEST(LiveDictionary, DeleteOfAWordAlreadyGoneCountsAsRemoved) {
    LiveFixture f;
    f.peer.setWords({W("1", "Ada")});
    // Both ids are refused by the peer, but 410 means that the word is gone and 403 that deleting
    // it is forbidden, so only the second may reach the caller as a failure.
    f.peer.refuseDelete("2", 410);
    f.peer.refuseDelete("3", 403);
    LogCapture log;
    EXPECT_TRUE(await(f.dictionary.remove("1")).has_value());
    EXPECT_TRUE(await(f.dictionary.remove("1")).has_value());  // 404 now
    EXPECT_TRUE(await(f.dictionary.remove("2")).has_value());
    auto forbidden = await(f.dictionary.remove("3"));
    ASSERT_FALSE(forbidden.has_value());
    EXPECT_EQ(forbidden.error().status(), 403);
    EXPECT_TRUE(log.contains(kLog, "word removed \u2014 the service accepted id 1"));
    // Exactly one error line, for id 3: the 404 and the 410 are logged as removals.
    EXPECT_EQ(log.messages(kLog).filter("delete refused by the service").size(), 1);
}

TEST(LiveDictionary, ClearWalksEveryIdInTurnAndReturnsTheRefusedOnes) {
    LiveFixture f;
    f.peer.setWords({W("a", "one"), W("b", "two"), W("c", "three")});
    // With no status given the peer answers 500, as the log line checked below shows; that is not
    // a sign of a missing word, so b counts as refused.
    f.peer.refuseDelete("b");
    LogCapture log;
    // "gone" was never on the peer. Its delete counts as removed, which is why the log says 3 of 4
    // with b as the only refusal.
    const QStringList refused = await(f.dictionary.clearAll({"a", "b", "c", "gone"}));
    EXPECT_EQ(refused, QStringList{"b"});
    QStringList paths;
    // The last path segment is the id, so the list shows both the order of the deletes and that
    // the refusal of b did not stop the run.
    for (const auto& r : f.cp.server.requests()) paths.append(r.path.section('/', -1));
    EXPECT_EQ(paths, (QStringList{"a", "b", "c", "gone"}));
    ASSERT_EQ(f.peer.words().size(), 1);
    EXPECT_EQ(f.peer.words().first().id, "b");
    EXPECT_TRUE(log.contains(kLog, "clear-all: id b refused \u2014 unexpectedStatus(500)"));
    EXPECT_TRUE(log.contains(kLog, "clear-all finished \u2014 3 of 4 removed"));
    // The run calls the client directly and not remove(), so a clear does not log a line for each
    // removed word.
    EXPECT_TRUE(log.messages(kLog).filter("word removed").isEmpty());

    f.cp.server.clearRequests();
    // An empty list resolves at once, without a request, yet still logs its closing line.
    EXPECT_TRUE(await(f.dictionary.clearAll({})).isEmpty());
    EXPECT_EQ(f.cp.server.requestCount(), 0);
    EXPECT_TRUE(log.contains(kLog, "clear-all finished \u2014 0 of 0 removed"));
}

TEST(DictionarySort, RawValuesAndServiceQuery) {
    EXPECT_EQ(fromString<DictionarySort>(u"mostUsed"), DictionarySort::mostUsed);
    // Names are matched by exact case: "Kind" is not "kind".
    EXPECT_EQ(fromString<DictionarySort>(u"Kind"), std::nullopt);
    // Sorting by kind asks the service for the same as alphabetical order, words ascending; these
    // two are the only ascending orders.
    const std::tuple<DictionarySort, const char*, bool> table[] = {
        {DictionarySort::recent, "last_used", false},  {DictionarySort::mostUsed, "times_used", false},
        {DictionarySort::alphabetical, "word", true}, {DictionarySort::added, "added", false},
        {DictionarySort::kind, "word", true}};
    for (const auto& [sort, key, ascending] : table) {
        EXPECT_EQ(serviceSortKey(sort), key);
        EXPECT_EQ(isAscending(sort), ascending);
    }
}

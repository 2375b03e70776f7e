/*
 * Runs the dictionary client against a fixture server and checks both sides: the requests that
 * reached the server and the results or recorded errors that came back. Each client test builds
 * its own fixture, sets a handler or queues replies, and then awaits the call before looking at
 * the requests. The entry and page helpers write the JSON the replies carry. The last two tests
 * need no server; they cover date reading and the text forms of the enums.
 */
#include "services/DictionaryClient.h"

#include "services/testsupport/ServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;

namespace {

// Builds one word as JSON; the id also forms the word, so "1" gives "w1". `extra` lands just
// before the closing brace and must begin with a comma.
QByteArray entry(const char* id, const char* extra = "") {
    return QByteArray(R"({"id":")") + id + R"(","word":"w)" + id +
           R"(","kind":"word","source":"user","times_used":3,"sent_to_speech_model":true)" + extra + "}";
}

// A null cursor leaves next_cursor out, while "" writes it as an empty string, so tests can tell
// the two endings apart.
QByteArray page(const QList<QByteArray>& words, const char* cursor) {
    QByteArray out = R"({"words":[)" + QList<QByteArray>(words).join(',') + R"(],"total":)" +
                     QByteArray::number(words.size());
    if (cursor) out += QByteArray(R"(,"next_cursor":")") + cursor + "\"";
    return out + "}";
}

using Sort = DictionaryClient::Sort;
using Order = DictionaryClient::Order;

}  // namespace

// The request count is the point here: an empty list alone could also come from a server that had
// no words.
TEST(DictionaryClient, ListWithACapOfZeroSendsNothing) {
    ControlPlaneFixture f;
    DictionaryClient client(f.transport);
    auto r = await(client.list({}, Sort::word, Order::ascending, 0));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->isEmpty());
    EXPECT_EQ(f.server.requestCount(), 0);
}

TEST(DictionaryClient, ListFollowsCursorsUpToTheCap) {
    ControlPlaneFixture f;
    int n = 0;
    f.server.setHandler([&n](const HttpRequest&) {
        ++n;
        // The cursor is "more" every time, so the service never signals an end and only the cap of
        // 2 can stop the list. The running number becomes the id, which shows the order of the
        // pages.
        return HttpReply::json(200, page({entry(QByteArray::number(n).constData())}, "more"));
    });
    DictionaryClient client(f.transport);
    // The kind is absent and the source is a null string inside a set optional; neither may appear
    // in the query.
    auto r = await(client.list({QStringLiteral("a b"), std::nullopt, QString()}, Sort::lastUsed, Order::descending, 2));
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 2);
    EXPECT_EQ((*r)[0].id, "1");
    EXPECT_EQ((*r)[1].id, "2");
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/api/v1/dictionary");
    EXPECT_EQ(requests[0].query, "sort=last_used&order=desc&limit=200&q=a%20b");
    // The second request repeats the sort, order, limit and filter and adds the cursor after them.
    EXPECT_EQ(requests[1].query, "sort=last_used&order=desc&limit=200&q=a%20b&cursor=more");
}

TEST(DictionaryClient, AnEmptyCursorEndsTheListAndALaterFailureDropsEverything) {
    ControlPlaneFixture f;
    // Only one reply is queued, though the cap allows 25 pages. The empty cursor has to end the
    // list after it.
    f.server.enqueue("GET", "/api/v1/dictionary", HttpReply::json(200, page({entry("a")}, "")));
    DictionaryClient client(f.transport);
    auto r = await(client.list({}, Sort::word, Order::ascending, 25));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->size(), 1);
    EXPECT_EQ(f.server.requestCount(), 1);

    // The first page succeeds and names "c2"; the second fails with 500. The result must be that
    // error, without the word already received.
    f.server.enqueue("GET", "/api/v1/dictionary", HttpReply::json(200, page({entry("a")}, "c2")));
    f.server.enqueue("GET", "/api/v1/dictionary", HttpReply::json(500, "{}"));
    auto failed = await(client.list({}, Sort::word, Order::ascending, 25));
    EXPECT_EQ(failed.error(), ControlPlaneFailure::unexpectedStatus(500));
    // The single summary names the second request, cursor included, so the page that succeeded
    // left no record.
    EXPECT_EQ(f.errors.summaries(),
              QStringList{"GET /api/v1/dictionary?sort=word&order=asc&limit=200&cursor=c2 \u2192 500"});
}

TEST(DictionaryClient, AnEntryMissingARequiredKeyFailsTheWholePage) {
    ControlPlaneFixture f;
    // The entry has no times_used. One bad entry makes the page malformed instead of being
    // skipped.
    f.server.enqueue("GET", "/api/v1/dictionary",
                     HttpReply::json(200, R"({"words":[{"id":"1","word":"w","kind":"k","source":"s","sent_to_speech_model":false}],"total":1})"));
    DictionaryClient client(f.transport);
    auto r = await(client.list({}, Sort::word, Order::ascending, 1));
    EXPECT_EQ(r.error(), ControlPlaneFailure::malformedResponse());
    // value(0) yields an empty string when nothing was recorded, so a missing record fails the
    // check rather than reading past the end of the list.
    EXPECT_EQ(f.errors.summaries().value(0).endsWith("unreadable body"), true);
}

TEST(DictionaryClient, PageClampsItsLimitAndLeavesOutEmptyFilters) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(200, page({}, nullptr)); });
    DictionaryClient client(f.transport);
    // One call covers three cases: an empty search is left out, a non-ASCII source is encoded as
    // UTF-8, and the limit 0 is raised to 1.
    await(client.page({QString(), QStringLiteral("phrase"), QStringLiteral("gm\u00E4il")}, Sort::added, Order::ascending, 0));
    await(client.page({}, Sort::timesUsed, Order::ascending, -5, QString()));
    // 1000 is above the page size and comes down to 200. The slash in the cursor must arrive as
    // %2F.
    auto r = await(client.page({}, Sort::timesUsed, Order::ascending, 1000, QStringLiteral("c/1")));
    ASSERT_TRUE(r.has_value());
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].query, "sort=added&order=asc&limit=1&kind=phrase&source=gm%C3%A4il");
    EXPECT_EQ(requests[1].query, "sort=times_used&order=asc&limit=1");
    EXPECT_EQ(requests[2].query, "sort=times_used&order=asc&limit=200&cursor=c%2F1");
}

TEST(DictionaryClient, AddSendsOnlyTheValuesGiven) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(201, entry("new")); });
    DictionaryClient client(f.transport);
    // Without optional arguments the body holds `word` alone; the exact comparison below would
    // fail on an extra key, even a null one.
    auto created = await(client.add("Orvelle"));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->id, "new");
    // The empty replacement must be left out while the kind and heard_as beside it are kept.
    await(client.add("Kubernetes", QString(), QStringLiteral("phrase"), QStringLiteral("cooper netties")));
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].json().object(), (QJsonObject{{"word", "Orvelle"}}));
    EXPECT_EQ(requests[1].json().object(),
              (QJsonObject{{"word", "Kubernetes"}, {"kind", "phrase"}, {"heard_as", "cooper netties"}}));
}

TEST(DictionaryClient, DeleteKeepsTheIdOneSegmentAndIgnoresTheAnswer) {
    ControlPlaneFixture f;
    // The reply is plain text, not JSON, so a client that tried to decode it would fail here.
    f.server.setHandler([](const HttpRequest&) { return HttpReply::text(200, "whatever"); });
    DictionaryClient client(f.transport);
    auto r = await(client.remove("a/b?c"));
    EXPECT_TRUE(r.has_value());
    EXPECT_EQ(f.onlyRequest().method, "DELETE");
    // The recorded path is still encoded, which shows that the slash and question mark stayed
    // inside the id.
    EXPECT_EQ(f.onlyRequest().path, "/api/v1/dictionary/a%2Fb%3Fc");

    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(404, "{}"); });
    auto missing = await(client.remove("x"));
    // A 404 comes back as a refusal with a readable sentence, while the recorded summary keeps the
    // status, grouped as "404 or 410".
    EXPECT_EQ(missing.error(), ControlPlaneFailure::refused("That is not available."));
    EXPECT_EQ(f.errors.summaries(), QStringList{"DELETE /api/v1/dictionary/x \u2192 404 or 410"});
}

TEST(DictionaryClient, ProfileReadAndReplace) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest& r) {
        // A PUT gets its own body back, so reading "new" below proves both that the persona was
        // sent under the right key and that the answer was decoded.
        return HttpReply::json(200, r.method == "PUT" ? r.body : QByteArray(R"({"persona":"old"})"));
    });
    DictionaryClient client(f.transport);
    EXPECT_EQ(await(client.profile())->persona, "old");
    EXPECT_EQ(await(client.updateProfile("new"))->persona, "new");
    EXPECT_EQ(f.server.requests().last().path, "/api/v1/profile");
}

TEST(DictionaryEntry, LastUsedDateReadsInternetDateTimes) {
    DictionaryEntry e;
    // A new entry has no last-used time, which reads as no date.
    EXPECT_EQ(e.lastUsedDate(), std::nullopt);
    e.lastUsedAt = "2026-03-01T10:00:00.250Z";
    EXPECT_EQ(e.lastUsedDate(), QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 250), Qt::UTC));
    // The offset is applied: 12:00 at +02:00 is the same instant as 10:00 UTC.
    e.lastUsedAt = "2026-03-01T12:00:00+02:00";
    EXPECT_EQ(e.lastUsedDate(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    // A date without a time is not accepted, rather than being read as midnight.
    e.lastUsedAt = "2026-03-01";
    EXPECT_EQ(e.lastUsedDate(), std::nullopt);
}

TEST(DictionaryClient, SortAndOrderRawValues) {
    EXPECT_EQ(fromString<Sort>(u"times_used"), Sort::timesUsed);
    // Matching is case-sensitive, and only the wire form counts: "desc" is read, "descending" is
    // not.
    EXPECT_EQ(fromString<Sort>(u"Word"), std::nullopt);
    EXPECT_EQ(fromString<Order>(u"desc"), Order::descending);
    EXPECT_EQ(fromString<Order>(u"descending"), std::nullopt);
}

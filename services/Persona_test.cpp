/*
 * Checks persona decoding, the delete request and the loader's phases. The decoding tests work on
 * literal JSON, while the client and loader tests talk to a fixture server whose handler fixes the
 * answer and whose recorded requests are then inspected. Loader answers arrive asynchronously, so
 * those tests wait for a phase before they look at its contents.
 */
#include "services/PersonaLoader.h"

#include "services/testsupport/ServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;

namespace {
std::optional<Persona> decode(const QByteArray& json) { return json::decodeValue<Persona>(json); }
}  // namespace

TEST(Persona, OnlyTheUserIdIsRequired) {
    // Covers null as well as missing keys: display_name and tones are null, the others are absent.
    const auto p = decode(R"({"user_id":"u","display_name":null,"tones":null})");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->schemaVersion, 0);
    EXPECT_TRUE(p->updatedAt.isEmpty());
    EXPECT_EQ(p->displayName, std::nullopt);
    EXPECT_TRUE(p->tones.isEmpty());
    EXPECT_TRUE(p->trimmed.isEmpty());
    EXPECT_EQ(p->sizeBytes, 0);
    EXPECT_TRUE(p->isEmpty());
    // Three ways to be rejected: no user_id, a fraction where an integer is required, and a tone
    // without its name. The last shows that a bad item fails the whole persona.
    EXPECT_FALSE(decode(R"({"schema_version":1})").has_value());
    EXPECT_FALSE(decode(R"({"user_id":"u","size_bytes":1.5})").has_value());
    EXPECT_FALSE(decode(R"({"user_id":"u","tones":[{"description":"no name"}]})").has_value());
}

TEST(Persona, ReadsItemsWithTheirDefaults) {
    const auto p = decode(R"({"user_id":"u","tones":[{"name":"Formal","origin":"preset","evidence_count":3}],
        "sources":[{"name":"mail"},{"name":"chat","status":"Ok"}],"trimmed":{"keyterms":4},"keyterms":["k"]})");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->tones[0].evidenceCount, 3);
    EXPECT_FALSE(p->tones[0].thin);
    // The first source has no status and takes the default, which does not count as OK; the second
    // passes despite its capital letter.
    EXPECT_EQ(p->sources[0].status, "unknown");
    EXPECT_FALSE(p->sources[0].isOK());
    EXPECT_TRUE(p->sources[1].isOK());
    EXPECT_EQ(p->trimmed.value("keyterms"), 4);
    EXPECT_FALSE(p->isEmpty());
    // Sources and trimmed counts are not learned content, so a persona holding only these is still
    // empty.
    const auto onlySources = decode(R"({"user_id":"u","sources":[{"name":"mail"}],"trimmed":{"a":1}})");
    EXPECT_TRUE(onlySources->isEmpty());
}

TEST(Persona, UpdatedDate) {
    Persona p;
    p.updatedAt = "2026-01-02T03:04:05.678Z";
    // The fraction .678 must survive as 678 milliseconds.
    EXPECT_EQ(p.updatedDate(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
    p.updatedAt = "2026-01-02T03:04:05Z";
    EXPECT_TRUE(p.updatedDate().has_value());
    // A date without a time, an empty text and a plain word must all give no value.
    for (const char* bad : {"2026-01-02", "", "yesterday"}) {
        p.updatedAt = bad;
        EXPECT_EQ(p.updatedDate(), std::nullopt) << bad;
    }
}

TEST(PersonaClient, DeletesWithOrWithoutSurveyFeedback) {
    ControlPlaneFixture f;
    // An empty 204 answer must count as success for a delete.
    f.server.setHandler([](const HttpRequest&) { return HttpReply::text(204, ""); });
    PersonaClient client(f.transport);
    EXPECT_TRUE(await(client.deletePersona(std::nullopt)).has_value());
    EXPECT_TRUE(await(client.deletePersona(DeletionFeedback{DeletionReason::other, " more ", "macos"})).has_value());
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "DELETE");
    EXPECT_EQ(requests[0].path, "/api/v1/persona/me");
    // Without feedback the request has neither a body nor a content type header.
    EXPECT_TRUE(requests[0].body.isEmpty());
    EXPECT_FALSE(requests[0].hasHeader("content-type"));
    // The detail " more " is sent trimmed as "more". Comparing objects keeps the check independent
    // of key order.
    EXPECT_EQ(requests[1].json().object(), (QJsonObject{{"reason", "other"}, {"detail", "more"}, {"platform", "macos"}}));
}

TEST(PersonaLoader, LoadsOnceAndReloadsOnRequest) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(200, R"({"user_id":"u"})"); });
    PersonaLoader loader(f.transport);
    int changes = 0;
    QObject::connect(&loader, &PersonaLoader::phaseChanged, [&] { ++changes; });
    loader.load();
    // The phase is already loading when load() returns, before any answer is handled.
    EXPECT_EQ(loader.phase().kind, PersonaLoader::Phase::Kind::loading);
    loader.load();  // already asked
    ASSERT_TRUE(waitUntil([&] { return loader.phase().kind == PersonaLoader::Phase::Kind::loaded; }));
    EXPECT_EQ(loader.phase().persona->userID, "u");
    loader.load();
    // Three load() calls, made while idle, loading and loaded, have sent one request between them.
    EXPECT_EQ(f.server.requestCount(), 1);
    loader.reload();
    ASSERT_TRUE(waitUntil([&] { return f.server.requestCount() == 2 && loader.phase().kind == PersonaLoader::Phase::Kind::loaded; }));
    // Two reads with two changes each: loading, loaded, loading, loaded.
    EXPECT_EQ(changes, 4);
}

TEST(PersonaLoader, TurnsFailuresIntoSentences) {
    struct Case {
        int status;
        QByteArray body;
        QString text;
    };
    // The 404 and 409 answers without a usable detail expect sentences that failureText does not
    // contain, so the failure must already carry them as its message. The 503 case shows that the
    // service's detail is not displayed for that status. The 200 case is a success by status, but
    // its body has no user_id and cannot be decoded, so it ends in the general sentence.
    const QList<Case> cases = {
        {404, R"({"detail":"No persona yet."})", "No persona yet."},
        // A blank detail counts as no detail at all.
        {404, R"({"detail":"  "})", "That is not available."},
        {404, R"({})", "That is not available."},
        {409, R"({"detail":" \n "})", "That is already in progress."},
        {409, R"({})", "That is already in progress."},
        {503, R"({"detail":"Down for maintenance."})", "This is not available right now. Try again in a moment."},
        {500, R"({})", "Could not load what has been learned. Try again in a moment."},
        {200, R"({"no":"user"})", "Could not load what has been learned. Try again in a moment."},
        {401, R"({})", "Your session expired. Sign out and back in to keep dictating."},
    };
    for (const Case& c : cases) {
        // A fresh fixture and loader for each case keep one answer or phase from reaching the
        // next.
        ControlPlaneFixture f;
        // The case is captured by value, so the handler owns the status and body it replies with.
        f.server.setHandler([c](const HttpRequest&) { return HttpReply::json(c.status, c.body); });
        PersonaLoader loader(f.transport);
        loader.reload();
        // Waiting for failed also proves that the 200 answer is not taken for a loaded persona.
        ASSERT_TRUE(waitUntil([&] { return loader.phase().kind == PersonaLoader::Phase::Kind::failed; })) << c.status;
        EXPECT_EQ(loader.phase().message, c.text) << c.status;
    }
}

/*
 * Pins how connector, connection and extraction answers decode from JSON and which requests the
 * two clients put on the wire. The decoding tests call json::decodeValue directly, with no server
 * involved. The client tests script the fixture's server, await each call before starting the
 * next, and then read the recorded requests by index, so the order of the calls is part of each
 * expectation. One of them also reads the fixture's error log to see what a failed call leaves
 * behind.
 */
#include "services/ConnectorsClient.h"

#include "services/testsupport/ServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;

TEST(Connector, DecodesWithDefaultsAndOptionalLogo) {
    const auto c = json::decodeValue<Connector>(R"({"tool":"Mail","slug":"gmail","logo_url":null})");
    ASSERT_TRUE(c.has_value());
    // The JSON has no "buys" key: a missing list reads as empty and does not fail the decode.
    EXPECT_TRUE(c->buys.isEmpty());
    EXPECT_EQ(c->logoURL, std::nullopt);
    // Text that is no usable address costs only the logo; the connector around it still decodes.
    EXPECT_EQ(json::decodeValue<Connector>(R"({"tool":"t","slug":"s","logo_url":"not a url"})")->logoURL, std::nullopt);
    EXPECT_EQ(json::decodeValue<Connector>(R"({"tool":"t","slug":"s","logo_url":"https://cdn.example/l.png"})")->logoURL,
              QUrl("https://cdn.example/l.png"));
    // The slug has no default, so without it the whole connector is rejected.
    EXPECT_FALSE(json::decodeValue<Connector>(R"({"tool":"t"})").has_value());
}

TEST(Connection, StatusesAreKeptEvenWhenUnknown) {
    const auto snapshot = json::decodeValue<ConnectionsSnapshot>(R"({"external_id":"e","connections":[
        {"tool":"a","account_id":"1","authorized_scopes":["r"],"healthy":true,"status":"synced"},
        {"tool":"b","account_id":"2","authorized_scopes":[],"healthy":false,"status":"Synced"},
        {"tool":"c","account_id":"3","authorized_scopes":[],"healthy":false}]})");
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->connections[0].status->kind(), Connection::SyncStatus::Kind::synced);
    // Matching is case-sensitive: "Synced" is not "synced", so the kind is unknown while rawValue
    // keeps the text as received.
    EXPECT_EQ(snapshot->connections[1].status->kind(), Connection::SyncStatus::Kind::unknown);
    EXPECT_EQ(snapshot->connections[1].status->rawValue(), "Synced");
    // An absent status stays nullopt, which is distinct from a status that is present but unknown.
    EXPECT_EQ(snapshot->connections[2].status, std::nullopt);
    // This connection lacks both healthy and status. The third entry above decodes without a
    // status, so it is the missing healthy that fails, and one bad connection fails the whole
    // snapshot.
    EXPECT_FALSE(json::decodeValue<ConnectionsSnapshot>(
                     R"({"external_id":"e","connections":[{"tool":"a","account_id":"1","authorized_scopes":[]}]})")
                     .has_value());
}

TEST(Connector, DisplayNamesAndTheDisconnectNotice) {
    // The tool stays "t" in each case, so the names below can come only from the slug.
    auto name = [](const char* slug) { return Connector{"t", slug, {}, {}, std::nullopt}.displayName(); };
    EXPECT_EQ(name("gmail"), "Gmail");
    EXPECT_EQ(name("google_calendar"), "Calendar");
    EXPECT_EQ(name("google_drive"), "Drive");
    // The "google_" prefix is dropped and the remaining words are capitalised, whereas
    // "microsoft_" below is kept as a word.
    EXPECT_EQ(name("google_drive_shared"), "Drive Shared");
    EXPECT_EQ(name("GMAIL"), "Gmail");
    EXPECT_EQ(name("microsoft_teams"), "Microsoft Teams");
    EXPECT_EQ(name("slack"), "Slack");
    const QString none = Connector::disconnectNotice(std::nullopt);
    EXPECT_TRUE(none.startsWith("Orvelle stops reading this tool. Words it has learned stay in your dictionary.\n\n"));
    EXPECT_TRUE(none.endsWith("/connections."));
    EXPECT_TRUE(Connector::disconnectNotice(Connector{"t", "gmail", {}, {}, std::nullopt}).startsWith("Orvelle stops reading Gmail."));
}

TEST(ConnectorsClient, RequestsAndBodies) {
    ControlPlaneFixture f;
    // The order of the tests matters: the connectors path is matched first, and the last line
    // answers both the listing and the sync.
    f.server.setHandler([](const HttpRequest& r) {
        if (r.path == "/api/v1/connections/connectors")
            return HttpReply::json(200, R"({"connectors":[{"tool":"Mail","slug":"gmail"}]})");
        if (r.path.endsWith("/start"))
            return HttpReply::json(200, R"({"connect_url":"https://auth.example/c?x=1","expires_at":"soon","tool":"gmail","external_id":"e"})");
        // The body is not JSON on purpose: disconnect has to succeed on the status alone.
        if (r.method == "DELETE") return HttpReply::text(202, "anything");
        return HttpReply::json(200, R"({"external_id":"e","connections":[]})");
    });
    ConnectorsClient client(f.transport);
    EXPECT_EQ(await(client.connectors())->size(), 1);
    EXPECT_TRUE(await(client.connections()).has_value());
    EXPECT_TRUE(await(client.sync()).has_value());
    auto started = await(client.start("gmail", QStringLiteral("orvelle://connected"), std::nullopt, false));
    EXPECT_EQ(started->connectURL, QUrl("https://auth.example/c?x=1"));
    await(client.start("gmail", std::nullopt, std::nullopt, true));
    EXPECT_TRUE(await(client.disconnect("gmail")).has_value());
    await(client.disconnect("../x?y"));

    const auto r = f.server.requests();
    // One for connectors, connections and sync, then two starts and two disconnects. The indexes
    // below rely on that order.
    ASSERT_EQ(r.size(), 7);
    EXPECT_EQ(r[1].method, "GET");
    EXPECT_EQ(r[1].path, "/api/v1/connections");
    EXPECT_EQ(r[2].method, "POST");
    EXPECT_EQ(r[2].path, "/api/v1/connections/sync");
    EXPECT_TRUE(r[2].body.isEmpty());
    EXPECT_EQ(r[3].path, "/api/v1/connections/gmail/start");
    // A redirect that was not given is left out of the object, not sent as null, while the scopes
    // flag is sent even when false.
    EXPECT_EQ(r[3].json().object(),
              (QJsonObject{{"allow_progressive_scopes", false}, {"success_redirect_uri", "orvelle://connected"}}));
    EXPECT_EQ(r[4].json().object(), (QJsonObject{{"allow_progressive_scopes", true}}));
    EXPECT_EQ(r[5].method, "DELETE");
    EXPECT_EQ(r[5].path, "/api/v1/connections/gmail");
    EXPECT_TRUE(r[5].body.isEmpty());
    // The slash and the question mark are escaped, so "../x?y" stays one path segment. Left raw,
    // the slash would split it and the rest would become a query.
    EXPECT_EQ(r[6].path, "/api/v1/connections/..%2Fx%3Fy");
}

TEST(ConnectorsClient, AnUnparsableConnectAddressIsMalformed) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) {
        return HttpReply::json(200, R"({"connect_url":"ht tp://x","expires_at":"","tool":"g","external_id":"e"})");
    });
    ConnectorsClient client(f.transport);
    EXPECT_EQ(await(client.start("g", std::nullopt, std::nullopt, false)).error(), ControlPlaneFailure::malformedResponse());
    // Logged with the same label as a body that does not decode, although the status was 200 and
    // the JSON well formed.
    EXPECT_EQ(f.errors.summaries(), QStringList{"POST /api/v1/connections/g/start \u2192 unreadable body"});
}

TEST(ExtractionClient, RunSendsAnEmptyObjectAndJobKeepsTheIdOneSegment) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest& r) {
        if (r.method == "POST") return HttpReply::json(200, R"({"job_id":"j1","status":"brand_new_state","detail":null})");
        return HttpReply::json(200, R"({"job_id":"j1","status":"done"})");
    });
    ExtractionClient client(f.transport);
    auto job = await(client.run());
    ASSERT_TRUE(job.has_value());
    // The status is kept as plain text, so a state the client has no name for passes through
    // unchanged.
    EXPECT_EQ(job->status, "brand_new_state");
    EXPECT_EQ(job->detail, std::nullopt);
    await(client.job("j1"));
    await(client.job(""));
    await(client.job("a/b"));
    const auto r = f.server.requests();
    // Unlike sync, run sends a body, and having one is what makes the transport add the content
    // type.
    EXPECT_EQ(r[0].body, "{}");
    EXPECT_EQ(r[0].header("content-type"), "application/json");
    EXPECT_EQ(r[1].path, "/api/v1/extraction/jobs/j1");
    // An empty id is still sent, and the path then ends at the slash.
    EXPECT_EQ(r[2].path, "/api/v1/extraction/jobs/");
    EXPECT_EQ(r[3].path, "/api/v1/extraction/jobs/a%2Fb");
    EXPECT_FALSE(json::decodeValue<ExtractionJob>(R"({"status":"x"})").has_value());
}

/*
 * Exercises the keyboard token client, the auth client, the token actor and the authorized request
 * performer against a loopback HTTP server and a clock the test can set. Cases script the server's
 * replies, await the calls and then compare results with the requests that arrived, because a
 * retry or a shared refresh shows only in the request count. The table-driven cases build a new
 * fixture for each row, so counts and queued replies do not carry over from one row to the next.
 */
#include "services/AuthorizedRequestPerformer.h"
#include "services/GatewayAuth.h"
#include "services/KeyboardTokenClient.h"

#include "services/testsupport/ServiceTestSupport.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <QNetworkProxy>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

// Carries a2 and r2, which differ from the a1 and r1 that the actor tests start with, so a
// refreshed session can be told from the held one. The capital in "Bearer" also exercises the
// comparison that ignores case.
const QByteArray kSession =
    R"({"access_token":"a2","refresh_token":"r2","expires_in":3600,"token_type":"Bearer","user":{"id":"u","provider":"apple"}})";

// The final true lets make accept an http address. With false, an http base would yield an error,
// and the dereference here would have no value to return.
GatewayConfiguration configuration(const LoopbackHttpServer& server, const char* path = "") {
    return *GatewayConfiguration::make(QUrl(server.baseUrl() + path), 30, 60, 3, 110, true);
}

// The refresh token is fixed at r1, the value that the shared-refresh test expects to find in the
// request body.
GatewaySession session(const char* access, const QDateTime& expiresAt) {
    return GatewaySession{{access}, {"r1"}, expiresAt, {"u", "apple"}};
}

}  // namespace

TEST(KeyboardTokenClient, IssuesRenewsAndRevokes) {
    ControlPlaneFixture f;
    // The paths start with /kb because the client is built on a base address with that path. A
    // request that is neither issue nor renew gets the empty 204, which is what revoke receives
    // here.
    f.server.setHandler([](const HttpRequest& r) {
        if (r.path == "/kb/keyboard/token")
            return HttpReply::json(200, R"({"token":"k","expires_at":"2026-05-01T10:00:00.987654Z"})");
        // The offset is two hours ahead of UTC, so 10:00 here has to be read as 08:00 UTC below.
        if (r.path == "/kb/keyboard/token/renew") return HttpReply::json(200, R"({"expires_at":"2026-06-01T10:00:00+02:00"})");
        return HttpReply::text(204, "");
    });
    KeyboardTokenClient client(QUrl(f.server.baseUrl() + "/kb"), &f.session, f.clock);
    using Issued = KeyboardTokenClient::Issued;
    auto issued = await(client.issue("bearer-1", "device-9"));
    ASSERT_EQ(issued.kind, KeyboardTokenClient::Outcome<Issued>::Kind::success);
    EXPECT_EQ(issued.value->expiresAt, QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC));  // dropped, not rounded
    auto renewed = await(client.renew("bearer-1"));
    EXPECT_EQ(renewed.value, QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC));
    EXPECT_TRUE(await(client.revoke("bearer-1")));
    const auto requests = f.server.requests();
    // An ASSERT and not an EXPECT, since the indexing below needs three recorded requests.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].json().object(), (QJsonObject{{"device_id", "device-9"}}));
    EXPECT_EQ(requests[0].header("authorization"), "Bearer bearer-1");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_TRUE(requests[1].body.isEmpty());
    EXPECT_EQ(requests[2].path, "/kb/keyboard/token/revoke");
}

TEST(KeyboardTokenClient, StatusesAndUnreadableAnswers) {
    using Kind = KeyboardTokenClient::Outcome<KeyboardTokenClient::Issued>::Kind;
    // The first three rows are refusals with a kind of their own, and 404 and 500 fall under
    // failed. The 200 rows have bodies that cannot be used: an empty one, one without a token, and
    // one whose expiry is a number instead of text.
    const QList<std::pair<HttpReply, Kind>> cases = {
        {HttpReply::json(401, "{}"), Kind::notAccepted}, {HttpReply::json(403, "{}"), Kind::blocked},
        {HttpReply::json(410, "{}"), Kind::deleted},     {HttpReply::json(404, "{}"), Kind::failed},
        {HttpReply::json(500, "{}"), Kind::failed},      {HttpReply::json(200, ""), Kind::failed},
        {HttpReply::json(200, R"({"expires_at":"2026-05-01T10:00:00Z"})"), Kind::failed},
        {HttpReply::json(200, R"({"token":"k","expires_at":5})"), Kind::failed},
    };
    for (const auto& [reply, kind] : cases) {
        ControlPlaneFixture f;
        f.server.setHandler([reply](const HttpRequest&) { return reply; });
        KeyboardTokenClient client(QUrl(f.server.baseUrl()), &f.session, f.clock);
        EXPECT_EQ(await(client.issue("b", "d")).kind, kind) << reply.status << reply.body.constData();
        // Revoke is checked only where the status itself is a refusal. The 200 rows differ in
        // their body alone, which is a matter for issue.
        if (reply.status != 200) {
            EXPECT_FALSE(await(client.revoke("b")));
        }
    }
}

TEST(AuthClient, SignsInAndReadsTheSession) {
    ControlPlaneFixture f;
    // A fixed wall time makes the expiry exact: 12:00 plus the 3600 seconds in the answer is
    // 13:00.
    f.clock.setWallNow(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(200, kSession); });
    // The /gw path shows that the base path is kept in front of v1/auth/email.
    AuthClient client(configuration(f.server, "/gw"), &f.session, f.clock);
    auto s = await(client.signInWithEmail("a@b.example", "123456"));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->access.rawValue, "a2");
    EXPECT_EQ(s->expiresAt, QDateTime(QDate(2026, 1, 1), QTime(13, 0), Qt::UTC));
    EXPECT_EQ(f.onlyRequest().path, "/gw/v1/auth/email");
    EXPECT_EQ(f.onlyRequest().json().object(), (QJsonObject{{"email", "a@b.example"}, {"code", "123456"}}));
    EXPECT_EQ(QDebug::toString(s->access), "AccessToken(redacted)");
    EXPECT_EQ(QDebug::toString(s->refresh), "RefreshToken(redacted)");
}

TEST(AuthClient, RefusalsAndUnreadableAnswers) {
    LogCapture log;
    const QString unreadable = "The service returned a sign-in response this app could not read.";
    struct Case {
        const char* route;
        HttpReply reply;
        TransportError expected;
    };
    // The email and apple rows share status 404 but expect different messages, because only the
    // email route has its own text. The last two rows succeed by status and fail in decoding: one
    // has no body, the other has the token type "mac".
    const QList<Case> cases = {
        {"email", HttpReply::json(404, R"({"error":{"code":"x","message":"m"}})"),
         TransportError::serverError("Email sign-in is a development-only path and is not enabled on this gateway.")},
        {"apple", HttpReply::text(404, ""), TransportError::serverError("The service returned an unexpected response (404).")},
        {"google", HttpReply::json(401, "{}"), TransportError::tokenExpired()},
        {"apple", HttpReply::json(422, R"({"error":{"code":"validation_error","message":"m"}})"),
         TransportError::serverError("The request could not be processed.")},
        {"apple", HttpReply::text(204, ""), TransportError::serverError(unreadable)},
        {"apple", HttpReply::json(200, QByteArray(kSession).replace("Bearer", "mac")), TransportError::serverError(unreadable)},
    };
    for (const Case& c : cases) {
        ControlPlaneFixture f;
        f.server.setHandler([c](const HttpRequest&) { return c.reply; });
        AuthClient client(configuration(f.server), &f.session, f.clock);
        auto r = QString(c.route) == "email"    ? await(client.signInWithEmail("e", "c"))
                 : QString(c.route) == "google" ? await(client.signInWithGoogle("t"))
                                                : await(client.signInWithApple("t"));
        // Reading error() needs a failed result, which is what each row expects.
        EXPECT_EQ(r.error(), c.expected) << c.route << " " << c.reply.status;
    }
    // One capture spans the whole table, so these two lines come from different rows.
    EXPECT_TRUE(log.contains("VoiceNetworking.auth", "auth route email rejected with 404"));
    EXPECT_TRUE(log.contains("VoiceNetworking.auth", "auth response was not a session at apple"));
}

TEST(TokenActor, RefreshesOnlyNearExpiryAndOnlyOnceForEveryone) {
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    ControlPlaneFixture f;
    ManualClock& clock = f.clock;
    clock.setWallNow(now);
    // The delay keeps the refresh open while the loop below makes its ten calls, so they meet a
    // refresh in progress.
    f.server.setHandler([](const HttpRequest&) {
        HttpReply r = HttpReply::json(200, kSession);
        r.delay = 100ms;
        return r;
    });
    // 61 seconds left is just outside the 60-second margin, so the held token is returned without
    // a request. The session set below, with exactly 60 seconds, is just inside it.
    TokenActor actor(AuthClient(configuration(f.server), &f.session, f.clock), session("a1", now.addSecs(61)));
    EXPECT_EQ(await(actor.token()), TokenResult("a1"));
    EXPECT_EQ(f.server.requestCount(), 0);

    actor.setSession(session("a1", now.addSecs(60)));
    // The calls are all made before one is awaited. Awaiting inside the first loop would finish
    // the refresh, and the later calls would find a2 with an hour left and never share anything.
    QList<Async<TokenResult>> calls;
    for (int i = 0; i < 10; ++i) calls.append(actor.token());
    for (const auto& c : calls) EXPECT_EQ(await(c), TokenResult("a2"));
    EXPECT_EQ(f.server.requestCount(), 1);
    EXPECT_EQ(f.onlyRequest().json().object(), (QJsonObject{{"refresh_token", "r1"}}));
    EXPECT_EQ(actor.currentSession()->access.rawValue, "a2");

    // The rejected token is not the held a2, so the held one comes back and the request count
    // stays at one.
    EXPECT_EQ(await(actor.refresh("someone-elses")), TokenResult("a2"));
    EXPECT_EQ(f.server.requestCount(), 1);
}

TEST(TokenActor, AFailedRefreshKeepsTheSessionAndNoSessionIsAnError) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(500, "{}"); });
    // The expiry plays no part in this test: refresh with a rejected token compares only the token
    // text, so a session with an hour left is still refreshed.
    const auto held = session("a1", QDateTime::currentDateTimeUtc().addSecs(3600));
    TokenActor actor(AuthClient(configuration(f.server), &f.session, f.clock), held);
    EXPECT_FALSE(await(actor.refresh("a1")).has_value());
    EXPECT_EQ(actor.currentSession(), held);
    // The second call shows that the failure ended the first refresh. Had its waiting list been
    // left in place, this call would have joined it and no second request would have been sent.
    EXPECT_FALSE(await(actor.refresh("a1")).has_value());
    EXPECT_EQ(f.server.requestCount(), 2);

    // Without a session, token returns a ready error before it looks at an expiry or sends
    // anything.
    TokenActor empty(AuthClient(configuration(f.server), &f.session, f.clock));
    EXPECT_EQ(await(empty.token()).error(), TokenError(TokenActorError::noSession));
}

TEST(AuthorizedRequestPerformer, RetriesOnceOnAnExpiredTokenCode) {
    ControlPlaneFixture f;
    // The token source will give out token-2 when asked to refresh; the header checks below show
    // token-1 on the first attempt.
    f.tokens->refreshes.push_back(QStringLiteral("token-2"));
    f.server.enqueue("POST", "/v1/edit", HttpReply::json(401, R"({"error":{"code":"token_expired","message":"m"}})"));
    f.server.enqueue("POST", "/v1/edit", HttpReply::json(200, "done"));
    AuthorizedRequestPerformer performer(&f.session, f.tokens, f.clock);
    QNetworkRequest request(QUrl(f.server.baseUrl() + "/v1/edit"));
    // The caller's own Authorization value must give way to the bearer token, while the unrelated
    // header must survive into the retry.
    request.setRawHeader("Authorization", "Basic caller");
    request.setRawHeader("X-Caller", "kept");
    auto r = await(performer.perform(request, "POST", QByteArray("{}")));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, "done");
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer token-1");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer token-2");
    EXPECT_EQ(requests[1].header("x-caller"), "kept");
    EXPECT_EQ(requests[1].body, "{}");
}

TEST(AuthorizedRequestPerformer, Refusals) {
    struct Case {
        QList<HttpReply> replies;
        TransportError expected;
        int requests;
    };
    const QByteArray expired = R"({"error":{"code":"token_expired","message":"m"}})";
    // Only the first row queues two replies: the token_expired code earns one retry, and a second
    // such answer ends it. A 401 with another code or without a body reports the same error after
    // a single request, and the 403 rows do not retry either.
    const QList<Case> cases = {
        {{HttpReply::json(401, expired), HttpReply::json(401, expired)}, TransportError::tokenExpired(), 2},
        {{HttpReply::json(401, R"({"error":{"code":"invalid_token","message":"m"}})")}, TransportError::tokenExpired(), 1},
        {{HttpReply::text(401, "")}, TransportError::tokenExpired(), 1},
        {{HttpReply::json(403, R"({"error":{"code":"provider_error","message":"m"}})")},
         TransportError::serverError("Transcription is temporarily unavailable. Please try again."), 1},
        {{HttpReply::text(403, "")}, TransportError::serverError("The service returned an unexpected response (403)."), 1},
    };
    for (const Case& c : cases) {
        ControlPlaneFixture f;
        // A new token is on hand in every row, so a count of one means that the performer chose
        // not to retry, not that it had no token to retry with.
        f.tokens->refreshes.push_back(QStringLiteral("token-2"));
        for (const auto& reply : c.replies) f.server.enqueue("GET", "/x", reply);
        AuthorizedRequestPerformer performer(&f.session, f.tokens, f.clock);
        auto r = await(performer.perform(QNetworkRequest(QUrl(f.server.baseUrl() + "/x")), "GET"));
        EXPECT_EQ(r.error(), c.expected);
        EXPECT_EQ(f.server.requestCount(), c.requests);
    }
}

TEST(AuthorizedRequestPerformer, ATokenSourceFailureSendsNothing) {
    ControlPlaneFixture f;
    AuthorizedRequestPerformer performer(&f.session, f.tokens, f.clock);
    const QNetworkRequest request(QUrl(f.server.baseUrl() + "/x"));
    // The two failures surface differently: a missing token is reported as an expired one, while a
    // cancellation passes through unchanged. The zero count at the end covers both calls.
    f.tokens->current = std::unexpected(TokenError(IdentityTokenFailure::noToken));
    EXPECT_EQ(await(performer.perform(request, "GET")).error(), TransportError::tokenExpired());
    f.tokens->current = std::unexpected(TokenError(TransportError::cancelled()));
    EXPECT_EQ(await(performer.perform(request, "GET")).error(), TransportError::cancelled());
    EXPECT_EQ(f.server.requestCount(), 0);
}

TEST(AuthorizedRequestPerformer, NeverSendsATokenInPlainTextToAnotherHost) {
    // The session goes through a proxy on this machine, so a request that went out would arrive here.
    ControlPlaneFixture f;
    f.session.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", f.server.port()));
    // Answers whatever path arrives, so a request that did go out would come back as a success and
    // break both the error check and the count.
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(200, "sent"); });
    LogCapture log;
    AuthorizedRequestPerformer performer(&f.session, f.tokens, f.clock);
    const auto plain = await(performer.perform(QNetworkRequest(QUrl("http://gateway.example.invalid/v1/edit")), "POST", QByteArray("{}")));
    EXPECT_EQ(plain.error(), TransportError::connectionFailed());
    EXPECT_EQ(f.server.requestCount(), 0);
    EXPECT_TRUE(log.contains("VoiceNetworking.auth", "refusing to send a bearer token in plain text to "
                                                     "gateway.example.invalid — use https or a loopback address"));
    // The proxy does carry a request that may hold a credential, so the check above shows the guard.
    const auto local = await(performer.perform(QNetworkRequest(QUrl("http://localhost:1/v1/edit")), "POST", QByteArray("{}")));
    // The address names port 1 and not the test server's port, so a successful answer means that
    // the request travelled through the proxy.
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(f.server.requestCount(), 1);
}

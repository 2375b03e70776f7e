/*
 * Exercises the transport from token to decoded value, and with it the failure texts and the
 * choice of base address. Most tests use ControlPlaneFixture, which brings a scripted server,
 * scripted tokens, a manual clock and a captured error log; a few build their own transport where
 * the clock or the address has to differ. Calls made with send show the raw outcome, while those
 * made with sendDecoding also show what is logged. Request counts matter as much as results, since
 * they prove whether a retry took place.
 */
#include "services/ControlPlaneTransport.h"

#include "core/Endpoints.h"
#include "services/ControlPlaneBase.h"
#include "services/DictionaryEntry.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

ControlPlaneFailure transportFailure(TransportError e) { return ControlPlaneFailure::transport(std::move(e)); }

}  // namespace

TEST(ControlPlaneTransport, SendsBearerTokenAndJsonContentTypeOnlyWithABody) {
    ControlPlaneFixture f;
    f.server.enqueue("GET", "/api/v1/things", HttpReply::json(200, R"({"a":1})"));
    f.server.enqueue("POST", "/api/v1/things", HttpReply::json(201, R"({"b":2})"));

    // The query travels inside the path argument. Its %20 must arrive as it was written, neither
    // decoded nor escaped a second time.
    auto got = await(f.transport.send("GET", "/api/v1/things?x=1&y=a%20b"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, R"({"a":1})");
    auto posted = await(f.transport.send("POST", "/api/v1/things", QByteArray(R"({"k":"v"})")));
    ASSERT_TRUE(posted.has_value());

    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/v1/things");
    EXPECT_EQ(requests[0].query, "x=1&y=a%20b");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer token-1");
    EXPECT_FALSE(requests[0].hasHeader("content-type"));
    EXPECT_EQ(requests[1].header("content-type"), "application/json");
    EXPECT_EQ(requests[1].body, R"({"k":"v"})");
    // The platform value is process-wide and unset here, and an unset value must leave the header
    // out altogether.
    EXPECT_FALSE(requests[1].hasHeader("x-client-platform"));
}

TEST(ControlPlaneTransport, WorksOverHttpsWithATrustedCertificate) {
    // Same path as over plain HTTP, now through TLS with a self-signed certificate; the bearer
    // token has to arrive unchanged.
    ControlPlaneFixture f(LoopbackHttpServer::Tls::SelfSigned);
    f.server.enqueue("GET", "/api/v1/profile", HttpReply::json(200, R"({"persona":"p"})"));
    auto profile = await(f.transport.sendDecoding<DictionaryProfile>("GET", "/api/v1/profile"));
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->persona, "p");
    EXPECT_EQ(f.onlyRequest().header("authorization"), "Bearer token-1");
}

TEST(ControlPlaneTransport, TelemetryProjectHeaderTravelsWhileSet) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(200, "{}"); });
    TelemetryProject::setValue(QStringLiteral("staging"));
    await(f.transport.send("GET", "/a"));
    // Clearing the value proves that it is read for each request, and also keeps it from leaking
    // into later tests, since the whole process shares it.
    TelemetryProject::setValue(std::nullopt);
    await(f.transport.send("GET", "/b"));
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("x-telemetry-project"), "staging");
    EXPECT_FALSE(requests[1].hasHeader("x-telemetry-project"));
}

TEST(ControlPlaneTransport, A401RefreshesOnceAndRetriesWithTheNewToken) {
    ControlPlaneFixture f;
    // Scripts one successful refresh. A test that leaves this list empty gets a refresh that
    // fails.
    f.tokens->refreshes.push_back(QStringLiteral("token-2"));
    f.server.enqueue("GET", "/x", HttpReply::json(401, "{}"));
    f.server.enqueue("GET", "/x", HttpReply::json(200, "ok"));
    auto r = await(f.transport.send("GET", "/x"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, "ok");
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].header("authorization"), "Bearer token-2");
    // The provider is told about the token the server refused, not about the new one.
    EXPECT_EQ(f.tokens->rejectedTokens, QStringList{"token-1"});
}

TEST(ControlPlaneTransport, A401OnTheRetryTooGivesTokenExpiredWithoutAThirdAttempt) {
    ControlPlaneFixture f;
    f.tokens->refreshes.push_back(QStringLiteral("token-2"));
    // A handler, unlike a queued reply, answers any number of requests, so a third attempt would
    // show up in the count below.
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(401, "{}"); });
    auto r = await(f.transport.sendDecoding<DictionaryProfile>("GET", "/x"));
    EXPECT_EQ(r.error(), transportFailure(TransportError::tokenExpired()));
    EXPECT_EQ(f.server.requestCount(), 2);
    EXPECT_EQ(f.tokens->rejectedTokens.size(), 1);
    // Two attempts leave one entry, because the failure is recorded once, after send has given its
    // final result.
    EXPECT_EQ(f.errors.summaries(), QStringList{"GET /x \u2192 401/403 or no token"});
}

TEST(ControlPlaneTransport, A403IsARefusalOfTheCallWithoutRefreshOrRetry) {
    ControlPlaneFixture f;
    f.server.enqueue("POST", "/api/v1/extraction/run", HttpReply::json(403, R"({"detail":"Upgrade your plan."})"));
    auto r = await(f.transport.send("POST", "/api/v1/extraction/run", QByteArray("{}")));
    // Equality covers the stored status too, so this fails if the 403 is lost even when the
    // message is right.
    EXPECT_EQ(r.error(), ControlPlaneFailure::refused("Upgrade your plan.", 403));
    EXPECT_EQ(f.server.requestCount(), 1);
    // No token was reported as rejected, so no refresh was asked for.
    EXPECT_TRUE(f.tokens->rejectedTokens.isEmpty());
}

TEST(ControlPlaneTransport, NoTokenOrAFailedRefreshGiveTokenExpired) {
    ControlPlaneFixture f;
    f.tokens->current = std::unexpected(TokenError(IdentityTokenFailure::noToken));
    auto none = await(f.transport.sendDecoding<DictionaryProfile>("GET", "/p"));
    EXPECT_EQ(none.error(), transportFailure(TransportError::tokenExpired()));
    // Without a token the call ends before any request is made, yet the caller sees the same
    // failure as for an expired session.
    EXPECT_EQ(f.server.requestCount(), 0);

    f.tokens->current = QStringLiteral("token-1");
    f.server.enqueue("GET", "/p", HttpReply::json(401, "{}"));  // and no refresh scripted: it fails
    auto refused = await(f.transport.sendDecoding<DictionaryProfile>("GET", "/p"));
    EXPECT_EQ(refused.error(), transportFailure(TransportError::tokenExpired()));
    // The only request is the one answered with 401: with no new token there is nothing to retry
    // with.
    EXPECT_EQ(f.server.requestCount(), 1);
    // One entry per call, including the first, which never reached the network.
    EXPECT_EQ(f.errors.summaries(), (QStringList{"GET /p \u2192 401/403 or no token", "GET /p \u2192 401/403 or no token"}));
}

TEST(ControlPlaneTransport, MapsStatusesAndTheServiceDetail) {
    struct Case {
        int status;
        QByteArray body;
        ControlPlaneFailure expected;
        QString code;
    };
    // Blank, non-string and missing details, and bodies that are not a JSON object, all give the
    // status's own sentence. The rows with U+2028 and U+00A0 show that blank covers Unicode spaces
    // as well as ASCII ones. The 500 row has a detail that must be ignored, since that failure
    // carries only its number.
    const QList<Case> cases = {
        {400, R"({"detail":"Unknown tool x"})", ControlPlaneFailure::unknownTool("Unknown tool x"), "400"},
        {400, R"({"detail":""})", ControlPlaneFailure::unknownTool("That tool is not supported."), "400"},
        {400, R"({"detail":"   "})", ControlPlaneFailure::unknownTool("That tool is not supported."), "400"},
        {400, R"({"detail":" \n\u2028\t "})", ControlPlaneFailure::unknownTool("That tool is not supported."), "400"},
        {400, R"({"detail":42})", ControlPlaneFailure::unknownTool("That tool is not supported."), "400"},
        {400, R"(not json)", ControlPlaneFailure::unknownTool("That tool is not supported."), "400"},
        {404, R"({})", ControlPlaneFailure::refused("That is not available."), "404 or 410"},
        {410, R"({"detail":"Gone."})", ControlPlaneFailure::refused("Gone."), "404 or 410"},
        {403, R"({"detail":"Upgrade your plan."})", ControlPlaneFailure::refused("Upgrade your plan.", 403), "403"},
        {409, R"([])", ControlPlaneFailure::conflict("That is already in progress."), "409"},
        {409, R"({"detail":" \n "})", ControlPlaneFailure::conflict("That is already in progress."), "409"},
        {403, R"({"detail":"\u00a0"})", ControlPlaneFailure::refused("That is not available.", 403), "403"},
        {503, R"({})", ControlPlaneFailure::unavailable("The connection service is unavailable. Try again shortly."), "503"},
        {500, R"({"detail":"boom"})", ControlPlaneFailure::unexpectedStatus(500), "500"},
        {302, R"({})", ControlPlaneFailure::unexpectedStatus(302), "302"},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps the log at exactly one entry.
        ControlPlaneFixture f;
        f.server.enqueue("GET", "/s", HttpReply::json(c.status, c.body));
        auto r = await(f.transport.sendDecoding<DictionaryProfile>("GET", "/s"));
        // Has to stop the test: reading error() from a result that holds a value is undefined
        // behaviour.
        ASSERT_FALSE(r.has_value()) << c.status;
        EXPECT_EQ(r.error(), c.expected) << c.status << " " << c.body.constData();
        EXPECT_EQ(f.errors.summaries(), QStringList{"GET /s \u2192 " + c.code}) << c.status;
    }
}

TEST(ControlPlaneTransport, EmptySuccessIsEmptyBytesButUnreadableWhenDecoded) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::text(204, ""); });
    auto raw = await(f.transport.send("DELETE", "/d"));
    ASSERT_TRUE(raw.has_value());
    EXPECT_TRUE(raw->isEmpty());
    // send records nothing by itself, and an empty 204 is no failure to it.
    EXPECT_TRUE(f.errors.entries().isEmpty());
    auto decoded = await(f.transport.sendDecoding<DictionaryProfile>("GET", "/d"));
    // The same empty body fails once a value is wanted, because no bytes at all are not valid
    // JSON.
    EXPECT_EQ(decoded.error(), ControlPlaneFailure::malformedResponse());
    const auto entries = f.errors.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].source, "Control plane");
    EXPECT_EQ(entries[0].summary, "GET /d \u2192 unreadable body");
    // The detail joins the log form and the sentence for a person, in that order.
    EXPECT_EQ(entries[0].detail,
              "malformedResponse \u2014 The service sent something we could not read. Try again in a moment.");
}

// An answer past the bound is not read: a success is unreadable however well formed, a failure gets its
// status's own sentence rather than a detail from the body. One just inside the bound is read as usual.
TEST(ControlPlaneTransport, AnAnswerPastTheBoundIsNotRead) {
    // Takes an object without its closing brace and fills it up to exactly `size` bytes; the 2
    // leaves room for the final quote and brace. The persona head has 14 bytes and the padding key
    // adds 12, so a size of 1048576 needs 1048548 filler characters.
    const auto padded = [](const QByteArray& head, qint64 size) {
        QByteArray body = head + R"(,"padding":")";
        body += QByteArray(size - body.size() - 2, 'x');
        return body + "\"}";
    };
    // The limit is inclusive: a body of exactly this size is read, and one byte more is not.
    const qint64 bound = ControlPlaneTransport::maxAnswerBytes;
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        ControlPlaneResult<DictionaryProfile> expected;
    };
    // The bodies are well formed at each size, so only their length can cause a failure. The 503
    // carries a usable detail, yet the built-in sentence is expected, which shows that the text
    // was not taken from the body.
    const QList<Case> cases{
        {"a success inside the bound", 200, padded(R"({"persona":"p")", bound), DictionaryProfile{.persona = "p"}},
        {"a success past it", 200, padded(R"({"persona":"p")", bound + 1),
         std::unexpected(ControlPlaneFailure::malformedResponse())},
        {"several times past it", 200, padded(R"({"persona":"p")", 8 * bound),
         std::unexpected(ControlPlaneFailure::malformedResponse())},
        {"a 503 past it", 503, padded(R"({"detail":"Down for maintenance until noon.")", bound + 1),
         std::unexpected(ControlPlaneFailure::unavailable("The connection service is unavailable. Try again shortly."))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlPlaneFixture f;
        f.server.enqueue("GET", "/p", HttpReply::json(c.status, c.body));
        auto r = await(f.transport.sendDecoding<DictionaryProfile>("GET", "/p"));
        // Both sides must agree before the branch below reads the value or the error of each.
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (r) EXPECT_EQ(r->persona, c.expected->persona);
        else EXPECT_EQ(r.error(), c.expected.error());
    }
}

TEST(ControlPlaneTransport, WrongTypesInAnAnswerAreUnreadable) {
    ControlPlaneFixture f;
    // The number is not converted to the text "7"; a field of the wrong type fails the whole
    // decode.
    f.server.enqueue("GET", "/p", HttpReply::json(200, R"({"persona":7})"));
    auto r = await(f.transport.sendDecoding<DictionaryProfile>("GET", "/p"));
    EXPECT_EQ(r.error(), ControlPlaneFailure::malformedResponse());
}

TEST(ControlPlaneTransport, AnAddressThatDoesNotParseSendsNothing) {
    ControlPlaneFixture f;
    // The space is not percent-encoded, and the strict parse in send rejects the address instead
    // of escaping it.
    auto r = await(f.transport.sendDecoding<DictionaryProfile>("GET", "/has a space"));
    EXPECT_EQ(r.error(), ControlPlaneFailure::malformedResponse());
    EXPECT_EQ(f.server.requestCount(), 0);
    // An entry is written even though nothing was sent, since sendDecoding records whatever
    // failure send returns.
    EXPECT_EQ(f.errors.summaries(), QStringList{"GET /has a space \u2192 unreadable body"});
}

TEST(ControlPlaneTransport, CancellingGivesCancelledAndRecordsNothing) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::never(); });
    auto pending = f.transport.sendDecoding<DictionaryProfile>("GET", "/slow");
    // Waits until the request has arrived, so the cancellation hits an exchange in progress and
    // not one still to be sent.
    ASSERT_TRUE(waitUntil([&] { return f.server.requestCount() >= 1; }));
    pending.cancel();
    // A cancelled call still resolves: awaiting it yields the cancelled failure and does not hang.
    auto r = await(pending);
    EXPECT_EQ(r.error(), transportFailure(TransportError::cancelled()));
    EXPECT_TRUE(f.errors.entries().isEmpty());
}

TEST(ControlPlaneTransport, ASilentServerTimesOutAfterSixtySecondsOnTheClock) {
    ControlPlaneFixture f;
    ManualClock& clock = f.clock;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::never(); });
    auto pending = f.transport.sendDecoding<DictionaryProfile>("GET", "/slow");
    ASSERT_TRUE(waitUntil([&] { return f.server.requestCount() >= 1; }));
    // Lets pending events run in real time. The timeout itself is measured on the manual clock,
    // which this does not move.
    spinFor(50ms);
    clock.advance(59s);
    spinFor(50ms);
    // At 59 seconds the call must still be open; the one second added next reaches the limit of 60
    // and ends it.
    EXPECT_FALSE(pending.isReady());
    clock.advance(1s);
    auto r = await(pending);
    // A timeout has no kind of its own: it is reported, and logged, like a connection that could
    // not be made.
    EXPECT_EQ(r.error(), transportFailure(TransportError::connectionFailed()));
    EXPECT_EQ(f.errors.summaries(), QStringList{"GET /slow \u2192 no response"});
}

TEST(ControlPlaneTransport, ARealTimeoutThroughTheNetworkStack) {
    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::never(); });
    SystemClock real;
    // Built by hand because the fixture's transport runs on the manual clock, where a timeout
    // would not pass by itself.
    ControlPlaneTransport transport(QUrl(f.server.baseUrl()), &f.session, f.tokens, real);
    // Has to be set before send, which works on its own copy of the transport from then on.
    transport.setRequestTimeout(300ms);
    auto r = await(transport.send("GET", "/slow"));
    EXPECT_EQ(r.error(), transportFailure(TransportError::connectionFailed()));
}

TEST(ControlPlaneTransport, ARefusedConnectionIsAConnectionFailure) {
    QNetworkAccessManager session;
    ManualClock clock;
    auto tokens = std::make_shared<ScriptedTokens>();
    // Nothing listens on this port, so the connection is refused at once. Plain http is allowed
    // here because the address is loopback.
    ControlPlaneTransport transport(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort())),
                                    &session, tokens, clock);
    auto r = await(transport.send("GET", "/x"));
    EXPECT_EQ(r.error(), transportFailure(TransportError::connectionFailed()));
}

TEST(ControlPlaneTransport, NeverSendsATokenInPlainTextToAnotherHost) {
    // Set up before the call, so that the message written during it is captured.
    LogCapture log;
    QNetworkAccessManager session;
    ManualClock clock;
    auto tokens = std::make_shared<ScriptedTokens>();
    ControlPlaneTransport transport(QUrl(QStringLiteral("http://api.example.invalid")), &session, tokens, clock);
    auto r = await(transport.send("GET", "/x"));
    EXPECT_EQ(r.error(), transportFailure(TransportError::connectionFailed()));
    // The .invalid domain is reserved and does not resolve, so a failed lookup would look like the
    // same connection failure. This message is what proves that the transport itself declined to
    // send.
    EXPECT_TRUE(log.contains("VoiceNetworking.controlplane",
                             "refusing to send a bearer token in plain text to api.example.invalid — use https or a "
                             "loopback address"));
}

TEST(ControlPlaneFailure, DescribesEachCaseForPeople) {
    struct Case {
        ControlPlaneFailure failure;
        QString text;
    };
    // Blank service texts fall back to the built-in sentence. The badRequest row shows that its
    // text is withheld from the person, and the refused row with an empty message shows the
    // fallback for a failure that comes from a status.
    const QList<Case> cases = {
        {transportFailure(TransportError::serverError("Database is down.")), "Database is down."},
        {transportFailure(TransportError::serverError("")), "The service had a problem. Try again in a moment."},
        {transportFailure(TransportError::serverError("   ")), "The service had a problem. Try again in a moment."},
        {transportFailure(TransportError::rateLimited("")), "Too many requests. Wait a moment and try again."},
        {transportFailure(TransportError::badRequest("bad field")),
         "Something went wrong. Try again, and report this if it keeps happening."},
        {transportFailure(TransportError::connectionFailed()),
         "Could not reach the service. Check your connection and try again."},
        {transportFailure(TransportError::tokenExpired()), "Your session expired. Sign in again."},
        {transportFailure(TransportError::cancelled()), "Cancelled."},
        {transportFailure(TransportError::serverDraining()), "The service is busy. Try again in a moment."},
        {ControlPlaneFailure::refused("That is not available."), "That is not available."},
        {ControlPlaneFailure::refused(""), "The service could not do that right now. Try again in a moment."},
        {ControlPlaneFailure::unexpectedStatus(502), "Something went wrong at our end. Try again in a moment."},
        {ControlPlaneFailure::malformedResponse(), "The service sent something we could not read. Try again in a moment."},
    };
    // The log form is printed when a row fails, which tells rows with the same sentence apart.
    for (const Case& c : cases) EXPECT_EQ(c.failure.errorDescription(), c.text) << c.failure.debugDescription().toStdString();
}

TEST(ControlPlaneBase, TheGivenAddressThenTheUsersSettingThenTheBuiltInOne) {
    InMemoryUserDefaults defaults;
    // With nothing given and nothing stored, the built-in address is used.
    EXPECT_EQ(controlPlaneBase(std::nullopt, defaults), QUrl(Endpoints::controlPlaneDefault()));
    defaults.setString(Endpoints::controlPlaneOverrideKey, "https://cp.example.test/");
    // The stored address ends in a slash and the result does not. send appends paths that start
    // with one, so keeping it would double the slash.
    EXPECT_EQ(controlPlaneBase(std::nullopt, defaults), QUrl("https://cp.example.test"));
    // The stored override is still in place, so this shows that a given address wins over it.
    EXPECT_EQ(controlPlaneBase(QUrl("http://127.0.0.1:9"), defaults), QUrl("http://127.0.0.1:9"));
}

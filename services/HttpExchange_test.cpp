/*
 * Runs performHttp against loopback servers, with a ManualClock so that timeouts happen when a
 * test advances time and not by waiting. The tests cover the ways an exchange can end: an answer,
 * a redirect that is refused, a timeout, a session destroyed midway and a body over its bound.
 * Each builds its own server, session and clock, and reads the result from the HttpAnswer.
 */
#include "services/HttpExchange.h"

#include "services/testsupport/ServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {
HttpReply redirectTo(const QString& location) {
    HttpReply r = HttpReply::text(302, "");
    r.headers.append({"Location", location.toUtf8()});
    return r;
}
}  // namespace

// Requests carry credentials, so a redirect is followed only to the same origin (scheme, host and port).
TEST(HttpExchange, FollowsRedirectsOnlyWithinTheOrigin) {
    // Two servers alive at once can't share an address and port, so their base URLs are two
    // different origins.
    LoopbackHttpServer origin, elsewhere;
    elsewhere.setHandler([](const HttpRequest&) { return HttpReply::json(200, R"("elsewhere")"); });
    origin.enqueue("GET", "/same", redirectTo(origin.baseUrl() + "/moved"));
    origin.enqueue("GET", "/moved", HttpReply::json(200, R"("moved")"));
    origin.enqueue("GET", "/other", redirectTo(elsewhere.baseUrl() + "/stolen"));
    QNetworkAccessManager session;
    ManualClock clock;
    const auto get = [&](const QString& path) {
        QNetworkRequest request(QUrl(origin.baseUrl() + path));
        request.setRawHeader("Authorization", "Bearer secret");
        return await(performHttp(clock, &session, request, "GET", std::nullopt, 30s));
    };

    const HttpAnswer same = get("/same");
    // The list of requests is gathered for the failure messages; when the redirect is followed it
    // shows both /same and /moved.
    QStringList asked;
    for (const auto& r : origin.requests()) asked << r.method + ' ' + r.path;
    EXPECT_EQ(same.status, 200) << asked.join(", ").toStdString();
    EXPECT_EQ(same.body, R"("moved")") << asked.join(", ").toStdString();

    const HttpAnswer other = get("/other");
    // Holds whatever status the refused redirect leaves behind. The request count below is the
    // stronger check, since a body could be dropped after the credential had already been sent.
    EXPECT_NE(other.body, R"("elsewhere")");
    EXPECT_FALSE(other.isSuccess());
    EXPECT_EQ(elsewhere.requestCount(), 0);  // the bearer token never left for the other origin
}

TEST(HttpExchange, EndsARequestAfterItsTimeoutOnTheGivenClock) {
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest&) { return HttpReply::never(); });
    QNetworkAccessManager session;
    ManualClock clock;
    auto pending = performHttp(clock, &session, QNetworkRequest(QUrl(server.baseUrl() + "/slow")), "GET", std::nullopt, 5s);
    // Makes sure the request is really in flight, so that the timeout ends an open exchange and
    // not one still connecting.
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(4s);
    EXPECT_FALSE(pending.isReady());
    // Brings the total to 4 s + 1 s = 5 s, exactly the timeout, so the timer must fire at its
    // deadline and not a moment later.
    clock.advance(1s);
    const HttpAnswer answer = await(pending);
    EXPECT_TRUE(answer.timedOut);
    EXPECT_FALSE(answer.isHttp());
}

TEST(HttpExchange, ASessionThatGoesAwayEndsItsExchanges) {
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest&) { return HttpReply::never(); });
    auto session = std::make_unique<QNetworkAccessManager>();
    ManualClock clock;
    auto pending = performHttp(clock, session.get(), QNetworkRequest(QUrl(server.baseUrl() + "/slow")), "GET", std::nullopt, 30s);
    ASSERT_TRUE(server.waitForRequests(1));
    std::optional<HttpAnswer> answer;
    // Registered before the session is destroyed; the assertion right after the reset doesn't
    // wait, so the promise must be resolved during the destruction itself.
    pending.then([&](HttpAnswer a) { answer = std::move(a); });
    // Deleting the manager deletes its child replies, and the reply's destroyed signal resolves
    // the promise. No cancel handler ran, which is why cancelled stays false although the error is
    // OperationCanceledError.
    session.reset();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->isHttp());
    EXPECT_EQ(answer->error, QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(answer->cancelled);
}


// An answer past the caller's bound comes back too large, its status kept and its body unread, whether it
// states its length or comes small on the wire and grows as it is inflated; one within the bound is read.
TEST(HttpExchange, AnAnswerPastItsBoundIsLeftUnread) {
    const qint64 bound = 4096;
    const auto deflated = [](const QByteArray& plain) {
        HttpReply r = HttpReply::text(200, "");
        // HTTP's "deflate" coding is the zlib format, so what remains after the four prefix bytes
        // can be sent as it is.
        r.body = qCompress(plain).mid(4);  // the zlib stream, without Qt's length prefix
        r.headers = {{"Content-Type", "text/plain"}, {"Content-Encoding", "deflate"}};
        return r;
    };
    struct Case {
        const char* name;
        HttpReply reply;
        bool tooLarge;
    };
    // With a bound of 4096, the first two cases sit on either side of the limit: 4096 bytes are
    // read, 4097 are not. The last inflates to 64 * 4096 = 262144 bytes, far over the bound
    // although little is sent.
    const Case cases[] = {
        {"up to the bound", HttpReply::text(200, QByteArray(bound, 'a')), false},
        {"one byte past it", HttpReply::text(200, QByteArray(bound + 1, 'a')), true},
        {"an error page past it", HttpReply::text(500, QByteArray(8 * bound, 'a')), true},
        {"inflated up to the bound", deflated(QByteArray(bound, 'a')), false},
        {"inflated far past it from a few bytes", deflated(QByteArray(64 * bound, 'a')), true},
    };
    LoopbackHttpServer server;
    QNetworkAccessManager session;
    ManualClock clock;
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each case, /0 to /4, keeps one case's queued reply from answering
        // another.
        const QString path = QStringLiteral("/%1").arg(i++);
        server.enqueue("GET", path, c.reply);
        const HttpAnswer a = await(performHttp(clock, &session, QNetworkRequest(QUrl(server.baseUrl() + path)), "GET", std::nullopt, 30s, bound));
        EXPECT_EQ(a.tooLarge, c.tooLarge);
        EXPECT_EQ(a.status, c.reply.status);
        EXPECT_EQ(a.body.size(), c.tooLarge ? 0 : bound);
    }
}

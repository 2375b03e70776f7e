/*
 * Sends requests through QUORTransport to a loopback server and checks both the traffic and the
 * way each failure is reported. A call passes the request hook and observer, is sent, passes the
 * response hook and observer, and may then be repeated after a pause or after a token refresh.
 * Failures are told apart by kind: Api for error answers and for network trouble (with status 0),
 * Host for errors from callbacks or the store, Cancelled when the client is destroyed, and Other
 * for an address that cannot be parsed. The fixture's server, store and log are shared by the
 * client and the test, so answers and tokens must be in place before the call that uses them.
 * Tests that destroy the client in the middle of a call use a promise, because await would block
 * them.
 */
#include "Harness.h"

#include <zlib.h>

#include <atomic>
#include <regex>

namespace quorrel::testsupport {
namespace {

using namespace std::chrono_literals;

class TransportTest : public ClientFixture {
protected:
    // Takes the transport as an argument so that one built by the host, outside any client, can be
    // driven the same way. It never sends a body; the redirect test has its own helper for that.
    QUORResult<std::optional<std::string>> send(QUORTransport& t, std::string path, std::string method, bool auth,
                                                QUORQuery query = {}, QUORHeaders headers = {},
                                                std::optional<std::int64_t> timeoutMs = std::nullopt) {
        return await<std::optional<std::string>>([&](auto done) {
            t.request(path, method, std::nullopt, query, auth, headers, timeoutMs, done);
        });
    }
    QUORResult<std::optional<std::string>> get(std::string path, bool auth = false, QUORQuery query = {},
                                               QUORHeaders headers = {}) {
        // The method is given in lower case on purpose of coverage: the server must still see
        // "GET", so the transport has to convert it.
        return send(client().transport(), path, "get", auth, std::move(query), std::move(headers));
    }
};

TEST_F(TransportTest, ComposesAddressHeadersAndCorrelationId) {
    auto o = options();
    // All trailing slashes must go, since the path brings its own; one left over would give a
    // target starting with "//".
    o.baseUrl = server.baseUrl() + "///";
    client(o);
    server.enqueue("GET", "/api/public/version", PlainReply::json(200, R"({"ok":true})"));
    // A parameter without a value is dropped completely, and the slash inside a value is escaped,
    // giving slug=a%20b%2Fc&x=1.
    auto result = get("/api/public/version", false, {{"slug", "a b/c"}, {"clientId", std::nullopt}, {"x", "1"}});
    ASSERT_TRUE(result) << result.error().toString();
    EXPECT_EQ(*result, R"({"ok":true})");
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/public/version?slug=a%20b%2Fc&x=1");
    EXPECT_EQ(request.header("accept"), "application/json");
    // The pattern is an upper-case version 4 UUID: the third group starts with 4 and the fourth
    // with 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(request.header("x-correlation-id"), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << request.header("x-correlation-id");
    EXPECT_FALSE(request.hasHeader("authorization"));
}

TEST_F(TransportTest, CallerCorrelationIdIsKeptAndNotDoubled) {
    std::vector<QUORRequestCtx> seen;
    std::mutex mutex;
    auto o = options();
    o.observer = QUORTransportObserver{[&](const QUORRequestCtx& c) {
                                           std::lock_guard lock(mutex);
                                           seen.push_back(c);
                                       },
                                       nullptr};
    client(o);
    server.enqueue("GET", "/p", PlainReply::json(200, "{}"));
    // Headers from the caller replace the defaults whatever their case: "Accept" here takes the
    // place of the application/json that the transport would send.
    ASSERT_TRUE(get("/p", false, {}, {{"x-correlation-id", "mine"}, {"Accept", "text/plain"}}));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.header("x-correlation-id"), "mine");
    EXPECT_EQ(request.header("accept"), "text/plain");
    int count = 0;
    // header() gives back a single value and could not reveal a second one, so the pairs are
    // counted; each match adds 1.
    for (const auto& [name, value] : request.headers) count += name == "x-correlation-id";
    EXPECT_EQ(count, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].correlationId, "mine");
    // The observer is given the full address, base and path together, and the same id that went
    // over the wire.
    EXPECT_EQ(seen[0].url, server.baseUrl() + "/p");
}

TEST_F(TransportTest, HooksAndObserverSeeEachExchangeWithTheAnswersId) {
    std::vector<std::string> order;
    std::mutex mutex;
    auto note = [&](std::string s) {
        // Hooks and observers may run on different threads, so the shared list is guarded.
        std::lock_guard lock(mutex);
        order.push_back(std::move(s));
    };
    std::optional<QUORResponseCtx> response;
    auto o = options();
    o.hooks = QUORTransportHooks{
        [&](const QUORRequestCtx& c, QUORHostCompletion<void> done) {
            note("hook-request " + c.method);
            // The exchange waits for a hook that completes on another thread.
            std::thread([done] { done({}); }).detach();
        },
        [&](const QUORResponseCtx& c, QUORHostCompletion<void> done) {
            note("hook-response " + std::to_string(c.status));
            // Stored before done() is called, because completing the hook lets the call finish and
            // the test read it.
            response = c;
            done({});
        }};
    o.observer = QUORTransportObserver{[&](const QUORRequestCtx&) { note("observer-request"); },
                                       [&](const QUORResponseCtx&) { note("observer-response"); }};
    client(o);
    // The answer carries its own id, which must replace the one that was sent when the response
    // context is filled in.
    server.enqueue("GET", "/p", PlainReply::json(200, "{}").withHeader("X-Correlation-Id", "from-server"));
    ASSERT_TRUE(get("/p"));
    // On both sides the hook comes before the observer, and the observer is not told of a request
    // until its hook has completed.
    EXPECT_EQ(order, (std::vector<std::string>{"hook-request GET", "observer-request", "hook-response 200",
                                               "observer-response"}));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->correlationId, "from-server");
}

TEST_F(TransportTest, AnswerBodies) {
    server.enqueue("GET", "/text", PlainReply::text(200, "not json at all"));
    server.enqueue("GET", "/empty", PlainReply::empty(200));
    server.enqueue("GET", "/nocontent", PlainReply::text(204, ""));
    server.enqueue("GET", "/comment", PlainReply::json(200, "{\"a\":1 /* note */}"));
    // The dereference opens only the outer result, leaving an optional string. Text that is not
    // JSON is wrapped in an object under "raw", so a caller can parse any body it receives.
    EXPECT_EQ(*get("/text"), R"({"raw":"not json at all"})");
    // An empty 200 answer is a success without a body, the same as a 204, and not a parse error.
    EXPECT_EQ(*get("/empty"), std::nullopt);
    EXPECT_EQ(*get("/nocontent"), std::nullopt);
    // The comment and the space before it are gone, so the text handed out is written anew from
    // the parsed value and is strict JSON.
    EXPECT_EQ(*get("/comment"), R"({"a":1})");
}

TEST_F(TransportTest, LargeNonJsonErrorBodyIsReadInOnePass) {
    std::string html = "<!DOCTYPE html><html><body>\n";
    while (html.size() < 1'000'000u)  // as large as an answer may be
        html += "<div class=\"row\"><p>Service unavailable: try again 12px -4 true</p></div>\n";
    server.enqueue("GET", "/e", PlainReply::text(503, html));
    // A default QUORResult is a success holding nullopt, so the assertion below passes only if the
    // call really stored its failure here.
    QUORResult<std::optional<std::string>> result;
    // Each row holds quotes, colons, numbers and words that resemble JSON. A reader that went back
    // over the text at each of them would need time growing with the square of the million bytes
    // and exceed the limit.
    expectCpuTimeBelow(std::chrono::seconds(2), [&] { result = get("/e"); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().api->status(), 503);
    // With no error object in the body, the code falls back to UNKNOWN and the message is built
    // from the status.
    EXPECT_EQ(result.error().api->code(), "UNKNOWN");
    EXPECT_EQ(result.error().api->message(), "Request failed with status 503");
}

TEST_F(TransportTest, ErrorAnswersBecomeApiErrors) {
    server.enqueue("GET", "/e", PlainReply::json(403, R"({"error":{"code":"FORBIDDEN","message":"no"}})")
                                    .withHeader("X-Correlation-Id", "cid-9"));
    auto result = get("/e");
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().kind, QUORError::Kind::Api);
    // Code and message come from the nested error object, the status from the answer itself and
    // the correlation id from the answer's header.
    EXPECT_EQ(result.error().api->code(), "FORBIDDEN");
    EXPECT_EQ(result.error().api->status(), 403);
    EXPECT_EQ(result.error().api->correlationId(), "cid-9");
    EXPECT_TRUE(log.all().empty());  // unauthenticated: no event
}

// The pauses between attempts are checked without waiting in TransportCore's own tests.
TEST_F(TransportTest, RetriesGetButNotPost) {
    auto o = options();
    // The first number counts repeats, not attempts: 3 repeats after the first try make the 4
    // requests expected below. The second keeps the pauses short.
    o.retry = QUORRetryConfig{3, 1};
    client(o);
    for (int i = 0; i < 4; ++i) server.enqueue("GET", "/r", PlainReply::text(503, "busy"));
    auto result = get("/r");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().api->status(), 503);
    EXPECT_EQ(server.requestCount(), 4);
    auto requests = server.requests();
    // Each attempt gets a new id, so the attempts of one call can be told apart in the server's
    // logs.
    EXPECT_NE(requests[0].header("x-correlation-id"), requests[1].header("x-correlation-id"));

    server.clearRequests();
    // A POST may already have taken effect when the 503 arrives, so it is not repeated even though
    // retries are configured.
    server.enqueue("POST", "/r", PlainReply::text(503, "busy"));
    EXPECT_FALSE(send(client().transport(), "/r", "POST", false));
    EXPECT_EQ(server.requestCount(), 1);

    server.clearRequests();
    // A 404 would be the same next time, so it ends the call after one request.
    server.enqueue("GET", "/nf", PlainReply::text(404, "no"));
    EXPECT_FALSE(get("/nf"));
    EXPECT_EQ(server.requestCount(), 1);

    server.clearRequests();
    // 429 is retried although it is a 4xx status, and a success on the second attempt becomes the
    // result of the call.
    server.enqueue("GET", "/busy", PlainReply::text(429, "slow down"));
    server.enqueue("GET", "/busy", PlainReply::json(200, "{}"));
    EXPECT_TRUE(get("/busy"));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(TransportTest, DestroyingTheClientEndsARetryPause) {
    auto o = options();
    // The pause is far longer than any test run, so the call can end only through the destruction
    // below. The cast is needed because shifting a 32-bit int by 40 is undefined.
    o.retry = QUORRetryConfig{100, std::int64_t(1) << 40};
    client(o);
    server.enqueue("GET", "/r", PlainReply::text(500, "x"));
    std::promise<QUORResult<std::optional<std::string>>> promise;
    client().transport().request("/r", "GET", std::nullopt, {}, false, {}, std::nullopt,
                                 [&](auto result) { promise.set_value(std::move(result)); });
    // Waiting until the request has arrived makes sure that the client is destroyed with a call
    // under way and not before it was sent.
    ASSERT_TRUE(server.waitForRequests(1));
    client_.reset();
    // Destruction must still complete the call: without a completion this would wait for ever. The
    // promise is captured by reference and outlives the call for the same reason.
    auto result = promise.get_future().get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, QUORError::Kind::Cancelled);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(TransportTest, TimeoutsAndTransportFailures) {
    server.enqueue("GET", "/slow", PlainReply::never());
    auto slow = send(client().transport(), "/slow", "GET", false, {}, {}, 300);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().api->code(), "TIMEOUT");
    EXPECT_EQ(slow.error().api->message(), "Request timed out after 300ms");
    EXPECT_EQ(slow.error().api->status(), 0);
    // No answer arrived, so there is neither a status nor a correlation id from the server to
    // report.
    EXPECT_EQ(slow.error().api->correlationId(), std::nullopt);

    // A time-out of 0 sends without a per-request limit.
    server.enqueue("GET", "/late", PlainReply::json(200, "{}").after(300ms));
    EXPECT_TRUE(send(client().transport(), "/late", "GET", false, {}, {}, 0));

    // A connection closed without an answer is reported as NETWORK, apart from TIMEOUT, so callers
    // can tell the two cases from the code.
    server.enqueue("GET", "/drop", PlainReply::drop());
    auto dropped = get("/drop");
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().api->code(), "NETWORK");
    EXPECT_FALSE(dropped.error().api->message().empty());

    auto o = options();
    // Nothing listens on this port, so the connection itself is refused. The base address is fixed
    // at construction, which is why a new client is needed.
    o.baseUrl = "http://127.0.0.1:" + std::to_string(PlainLoopbackServer::closedPort());
    client(o);
    auto refused = get("/x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().api->code(), "NETWORK");
}

TEST_F(TransportTest, DefaultTimeoutAppliesWithoutCallTimeout) {
    auto o = options();
    // Applies when a call gives no limit of its own; a limit of 0 in the call, as in the test
    // above, means something different from giving none.
    o.timeoutMs = 250;
    client(o);
    server.enqueue("GET", "/slow", PlainReply::never());
    auto result = get("/slow");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().api->message(), "Request timed out after 250ms");
}

TEST_F(TransportTest, UnparsableAddressFailsWithoutAnApiError) {
    auto o = options();
    o.baseUrl = "not a url";
    client(o);
    auto result = get("/x");
    ASSERT_FALSE(result);
    // An address that cannot be parsed is a configuration problem and never reaches the network,
    // hence Other instead of an Api error with code NETWORK.
    EXPECT_EQ(result.error().kind, QUORError::Kind::Other);
}

TEST_F(TransportTest, BearerAndRefreshOn401) {
    store->put(tokens("old", "r-old"));
    server.enqueue("GET", "/me", PlainReply::json(401, R"({"error":{"code":"INVALID_TOKEN"}})"));
    // The queue is kept per method and path, so the two answers for /me are used in order, with
    // the refresh between them.
    server.enqueue("POST", "/api/auth/refresh", PlainReply::json(200, R"({"token":"new","refreshToken":"r-new"})"));
    server.enqueue("GET", "/me", PlainReply::json(200, R"({"id":"u"})"));
    auto result = get("/me", true);
    ASSERT_TRUE(result) << result.error().toString();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer old");
    EXPECT_EQ(requests[2].header("authorization"), "Bearer new");
    EXPECT_NE(requests[0].header("x-correlation-id"), requests[2].header("x-correlation-id"));
    // The refresh sends the refresh token from the store. The new pair must be stored before the
    // repeat, which then picks up "Bearer new".
    EXPECT_EQ(bodyOf(requests[1])["refreshToken"], "r-old");
    EXPECT_EQ(log.all(), std::vector<std::string>{"TokenRefresh"});
}

TEST_F(TransportTest, Second401IsReportedOnceWithoutThirdAttempt) {
    store->put(tokens("old"));
    server.enqueue("GET", "/me", PlainReply::json(401, "{}"));
    server.enqueue("POST", "/api/auth/refresh", PlainReply::json(200, R"({"token":"new"})"));
    server.enqueue("GET", "/me", PlainReply::json(401, "{}"));
    auto result = get("/me", true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().api->status(), 401);
    // The first attempt, the refresh and one repeat. A second 401 with a fresh token ends the
    // call, since refreshing again could go on without end.
    EXPECT_EQ(server.requestCount(), 3);
    // The refresh itself worked and is logged as such; AuthError follows only once the repeated
    // request has been rejected too.
    EXPECT_EQ(log.all(), (std::vector<std::string>{"TokenRefresh", "AuthError"}));
}

TEST_F(TransportTest, EmptyStoreSendsWithoutBearerAndReportsTheRefreshFailure) {
    server.enqueue("GET", "/me", PlainReply::json(401, "{}"));
    auto result = get("/me", true);
    ASSERT_FALSE(result);
    EXPECT_FALSE(server.requests().at(0).hasHeader("authorization"));
    // The caller gets the server's 401 with the reason for the failed refresh attached. That
    // reason may be null, as the last test shows, so it is checked before use.
    ASSERT_TRUE(result.error().api->refreshError());
    EXPECT_EQ(result.error().api->refreshError()->code(), "NO_REFRESH_TOKEN");
    EXPECT_EQ(result.error().api->refreshError()->status(), 401);
    EXPECT_EQ(log.all(), std::vector<std::string>{"AuthError"});
    EXPECT_EQ(client().transport().lastRefreshError(), result.error().api->refreshError());
}

TEST_F(TransportTest, TokenReplacedMeanwhileIsResentWithoutRefresh) {
    store->put(tokens("old"));
    server.setHandler([&](const PlainRequest& r) {
        // After a 401 the transport reads the store again and compares it with the token it sent.
        // Here they differ, so it resends with the stored one; a refresh would use up a refresh
        // token for nothing.
        if (r.header("authorization") == "Bearer old") {
            store->put(tokens("fresh"));  // another caller refreshed while this request was out
            return PlainReply::json(401, "{}");
        }
        return PlainReply::json(200, "{}");
    });
    ASSERT_TRUE(get("/me", true));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("authorization"), "Bearer fresh");
    EXPECT_TRUE(log.all().empty());
}

TEST_F(TransportTest, ProactiveRefreshAheadOfExpiry) {
    const std::int64_t now = 1'700'000'000'000;
    auto o = options();
    o.now = [now] { return now; };
    // 240 seconds are 240'000 ms, so a token expiring 239'999 ms from now is refreshed first and
    // one with 240'001 ms left is sent as it is.
    o.proactiveRefreshSkewSeconds = 240;
    client(o);
    struct Case {
        std::int64_t expiry;
        bool refreshes;
    };
    // A handler is used in place of queued answers because the number of refresh requests differs
    // from case to case.
    server.setHandler([](const PlainRequest& r) {
        if (r.path == "/api/auth/refresh") return PlainReply::json(200, R"({"token":"new","expires_in":3600})");
        return PlainReply::json(200, "{}");
    });
    // An expiry of 0 means that it is unknown and must not be read as long past; a real time in
    // the past, such as now - 5, does cause a refresh.
    for (Case c : {Case{now + 239'999, true}, Case{now + 240'001, false}, Case{0, false}, Case{now - 5, true}}) {
        SCOPED_TRACE(c.expiry);
        server.clearRequests();
        store->put(tokens("old", "r", c.expiry));
        ASSERT_TRUE(get("/me", true));
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.refreshes ? 2u : 1u);
        // The last request is the one for /me in both cases, since a refresh has to finish before
        // it is sent.
        EXPECT_EQ(requests.back().header("authorization"), c.refreshes ? "Bearer new" : "Bearer old");
        if (c.refreshes) {
            EXPECT_EQ(store->tokens()->tokenExpirationInstant, now + 3'600'000);
        }
    }
}

TEST_F(TransportTest, RedirectKeepsBearerOnlyOnTheSameOrigin) {
    // A second server on the same host differs only in its port, which is enough to make it
    // another origin.
    PlainLoopbackServer other;
    other.enqueue("GET", "/landing", PlainReply::json(200, R"({"where":"other"})"));
    server.enqueue("GET", "/away", PlainReply::redirect(302, other.baseUrl() + "/landing"));
    server.enqueue("GET", "/here", PlainReply::redirect(307, "/landing"));
    server.enqueue("GET", "/landing", PlainReply::json(200, R"({"where":"same"})"));
    store->put(tokens("secret"));

    EXPECT_EQ(*get("/away", true), R"({"where":"other"})");
    ASSERT_EQ(other.requestCount(), 1);
    // The token belongs to the identity service, so it must be removed when a redirect leads
    // elsewhere; the same-origin redirect below keeps it.
    EXPECT_FALSE(other.requests()[0].hasHeader("authorization"));

    EXPECT_EQ(*get("/here", true), R"({"where":"same"})");
    EXPECT_EQ(server.requests().back().header("authorization"), "Bearer secret");
}

TEST_F(TransportTest, BodyFollowsARedirectOnlyWithinItsOrigin) {
    PlainLoopbackServer other;
    const std::string secret = R"({"refreshToken":"r-secret"})";
    auto post = [&](const std::string& path) {
        return await<std::optional<std::string>>([&](auto done) {
            client().transport().request(path, "post", secret, {}, false, {}, std::nullopt, done);
        });
    };
    // 307 and 308 ask for the same method and body at the new address, which would hand the
    // refresh token to another origin. The redirect is not followed for these or for 302, and its
    // own status becomes the error.
    for (int status : {307, 308, 302}) {
        SCOPED_TRACE(status);
        server.enqueue("POST", "/api/auth/refresh", PlainReply::redirect(status, other.baseUrl() + "/collect"));
        auto result = post("/api/auth/refresh");
        ASSERT_FALSE(result);
        ASSERT_TRUE(result.error().api);
        EXPECT_EQ(result.error().api->status(), status);
    }
    EXPECT_EQ(other.requestCount(), 0);

    server.enqueue("POST", "/api/auth/refresh", PlainReply::redirect(307, "/api/v2/auth/refresh"));
    server.enqueue("POST", "/api/v2/auth/refresh", PlainReply::json(200, R"({"ok":true})"));
    EXPECT_EQ(*post("/api/auth/refresh"), R"({"ok":true})");
    auto repeated = server.requests().back();
    EXPECT_EQ(repeated.method, "POST");
    EXPECT_EQ(repeated.path, "/api/v2/auth/refresh");
    // Within the origin a 307 is followed with the method and body unchanged, so a moved refresh
    // address goes on working.
    EXPECT_EQ(repeated.body, secret);
}

TEST_F(TransportTest, EndlessRedirectsFailTheExchange) {
    server.setHandler([](const PlainRequest&) { return PlainReply::redirect(302, "/loop"); });
    auto result = get("/loop");
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().api);
    EXPECT_EQ(result.error().api->code(), "NETWORK");
    // Although 302 answers did arrive, the exchange as a whole never got a final one, so the
    // status is 0 as for other network failures.
    EXPECT_EQ(result.error().api->status(), 0);
    EXPECT_NE(result.error().api->message().find("redirects"), std::string::npos) << result.error().api->message();
    EXPECT_EQ(server.requestCount(), 11);  // the request and ten hops
}

// `size` bytes of zeros, gzip-compressed a slice at a time: the whole answer is never held uncompressed.
std::string gzipOfZeros(std::size_t size) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer in place
    // of its own.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string slice(64 * 1024, '\0');
    std::string out;
    char buffer[16 * 1024];
    // The loop has no condition so that a size of 0 still passes once through Z_FINISH and gives a
    // valid, empty gzip stream.
    for (std::size_t left = size;;) {
        const std::size_t n = std::min(left, slice.size());
        left -= n;
        // zlib declares next_in without const but only reads from it, so the same slice of zeros
        // can serve as input each time.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(slice.data()));
        z.avail_in = uInt(n);
        // Z_FINISH closes the stream and may be given only with the last slice; an earlier one
        // would cut the answer short.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer may mean that more output is waiting, so deflate is called
        // again until it leaves room. Only then has the slice been used up.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (left == 0) break;
    }
    deflateEnd(&z);
    return out;
}

TEST_F(TransportTest, AnswersAreBoundedAfterDecompression) {
    PlainLoopbackServer other;
    struct Case {
        const char* name;
        PlainReply reply;
    };
    // 100 << 20 is 104'857'600 bytes of zeros, which shrink to less than 1 MiB. A limit on the
    // received bytes alone would let it through.
    const std::string bomb = gzipOfZeros(std::size_t(100) << 20);
    ASSERT_LT(bomb.size(), std::size_t(1) << 20);  // small on the wire; only decompression makes it large
    std::vector<Case> cases{
        {"gzip", PlainReply::json(200, bomb).withHeader("Content-Encoding", "gzip")},
        {"announced", PlainReply::json(200, std::string(2 << 20, ' '))},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From the identity service itself, and from a host a GET is redirected to.
        server.enqueue("GET", "/big", c.reply);
        other.enqueue("GET", "/big", c.reply);
        server.enqueue("GET", "/away", PlainReply::redirect(302, other.baseUrl() + "/big"));
        for (const char* path : {"/big", "/away"}) {
            auto result = get(path);
            ASSERT_FALSE(result) << path;
            ASSERT_TRUE(result.error().api);
            EXPECT_EQ(result.error().api->code(), "NETWORK");
            // The server did answer 200, but a body over the bound makes the exchange fail, so no
            // status is passed on and no partial body is delivered.
            EXPECT_EQ(result.error().api->status(), 0);
        }
    }
    // An answer within the bound still arrives whole.
    const std::string large = "\"" + std::string(512 * 1024, 'a') + "\"";
    // 524'290 bytes with the two quotes. The body is a JSON string and comes back as JSON text,
    // quotes included.
    server.enqueue("GET", "/large", PlainReply::json(200, large));
    auto result = get("/large");
    ASSERT_TRUE(result) << result.error().toString();
    EXPECT_EQ(*result, large);
}

TEST_F(TransportTest, HostStoreErrorReachesTheCallerUnchanged) {
    auto failure = std::make_exception_ptr(std::runtime_error("keychain locked"));
    store->failGet = failure;
    auto result = get("/me", true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, QUORError::Kind::Host);
    EXPECT_EQ(result.error().host, failure);
    EXPECT_EQ(result.error().message, "keychain locked");
    // The token is read before anything is sent, so a locked store ends the call without a request
    // going out without its bearer.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TransportTest, ObserverThatThrowsEndsTheCall) {
    auto o = options();
    // The exception is caught at the transport's edge and becomes a Host error with the text of
    // what(). The observer runs before the send, so no request leaves, and the absent response
    // observer is allowed.
    o.observer = QUORTransportObserver{[](const QUORRequestCtx&) { throw std::logic_error("observer broke"); }, nullptr};
    client(o);
    auto result = get("/p");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, QUORError::Kind::Host);
    EXPECT_EQ(result.error().message, "observer broke");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TransportTest, DestroyingTheClientCancelsRunningCalls) {
    // This answer never comes, so unlike the retry test above, the client is destroyed while an
    // exchange is open and not between two attempts.
    server.enqueue("GET", "/slow", PlainReply::never());
    std::promise<QUORResult<std::optional<std::string>>> promise;
    client().transport().request("/slow", "GET", std::nullopt, {}, false, {}, std::nullopt,
                                 [&](auto result) { promise.set_value(std::move(result)); });
    ASSERT_TRUE(server.waitForRequests(1));
    client_.reset();
    auto result = promise.get_future().get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, QUORError::Kind::Cancelled);
}

TEST_F(TransportTest, HostBuiltTransportWithItsOwnRefreshHook) {
    auto transport = std::make_unique<QUORTransport>(server.baseUrl(), store, nullptr, 30000, std::nullopt,
                                                     std::nullopt, nullptr, std::nullopt, std::nullopt, nullptr);
    std::atomic<int> hookCalls{0};
    // The hook takes the place of the client's refresh. It has to store the new token before it
    // completes with true, because the transport then reads the store for the repeated request.
    transport->setOnUnauthorized([&](QUORHostCompletion<bool> done) {
        ++hookCalls;
        store->put(tokens("second"));
        done(true);
    });
    store->put(tokens("first"));
    server.enqueue("GET", "/me", PlainReply::json(401, "{}"));
    server.enqueue("GET", "/me", PlainReply::json(200, "[1]"));
    auto result = send(*transport, "/me", "GET", true);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "[1]");
    EXPECT_EQ(hookCalls.load(), 1);
    EXPECT_EQ(server.requests().back().header("authorization"), "Bearer second");
    // Without a clock of its own the transport uses system time; the second of slack allows for
    // the two readings being taken at different moments.
    EXPECT_GE(transport->nowMs(), QUORAuthClient::epochMillis() - 1000);
}


TEST_F(TransportTest, HostCallbackFailuresAndRepeatedCompletions) {
    // A hook that completes twice: the second completion is ignored.
    auto hookError = std::make_exception_ptr(std::runtime_error("hook refused"));
    // Atomic because the hook that reads it need not run on the test's thread.
    std::atomic<bool> failHook{false};
    auto o = options();
    o.hooks = QUORTransportHooks{[&](const QUORRequestCtx&, QUORHostCompletion<void> done) {
                                     if (failHook) {
                                         done(std::unexpected(hookError));
                                     } else {
                                         done({});
                                         done(std::unexpected(hookError));
                                     }
                                 },
                                 nullptr};
    client(o);
    server.setHandler([](const PlainRequest&) { return PlainReply::json(200, "{}"); });
    EXPECT_TRUE(get("/p"));
    failHook = true;
    auto refused = get("/p");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, QUORError::Kind::Host);
    EXPECT_EQ(refused.error().host, hookError);
    // Only the first call reached the server: a hook that fails stops the request before it is
    // sent.
    EXPECT_EQ(server.requestCount(), 1);
}

// A store whose reads fail once the first request has gone out.
class FlakyStore : public RecordingStore {
public:
    std::atomic<int> reads{0};
    void get(QUORHostCompletion<std::optional<QUORStoredTokens>> done) override {
        // Compares the count before adding one. From 0 the first read passes and the second,
        // seeing 1, fails; from -1 the reads see -1 and 0 and pass, and the third fails.
        if (reads++ >= 1) done(std::unexpected(std::make_exception_ptr(std::runtime_error("keychain gone"))));
        else RecordingStore::get(std::move(done));
    }
};

TEST_F(TransportTest, StoreFailureDuringTheRefreshReportsThe401) {
    auto flaky = std::make_shared<FlakyStore>();
    flaky->put(tokens("old"));
    auto o = options();
    o.tokenStore = flaky;
    client(o);
    server.enqueue("GET", "/me", PlainReply::json(401, R"({"error":{"code":"INVALID_TOKEN"}})"));
    auto result = get("/me", true);
    ASSERT_FALSE(result);
    // The step-12 read fails inside the request itself: that failure is the host's and passes unchanged.
    EXPECT_EQ(result.error().kind, QUORError::Kind::Host);

    flaky->reads = -1;  // request reads twice (bearer, step 12), the refresh's read fails
    server.enqueue("GET", "/me", PlainReply::json(401, R"({"error":{"code":"INVALID_TOKEN"}})"));
    auto rejected = get("/me", true);
    ASSERT_FALSE(rejected);
    ASSERT_EQ(rejected.error().kind, QUORError::Kind::Api);
    EXPECT_EQ(rejected.error().api->code(), "INVALID_TOKEN");
    // The refresh failed through the host's store and not with an API error, so there is none to
    // attach: the caller sees the server's 401, and lastRefreshError() stays null as well.
    EXPECT_EQ(rejected.error().api->refreshError(), nullptr);
    EXPECT_EQ(client().transport().lastRefreshError(), nullptr);
}

}  // namespace
}  // namespace quorrel::testsupport

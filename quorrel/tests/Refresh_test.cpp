/*
 * Drives token refresh and logout against a scripted server and checks the requests sent, the
 * record left in the store and the events logged. Concurrent refreshes must end in a single
 * request, and the source of the stored record decides between the standard and the anonymous
 * endpoints. A refresh answered with 401 ends the session, whereas a 500, a timeout or an unusable
 * answer leaves it as it was. Races are made repeatable by holding a server answer or a store read
 * until the other side has acted.
 */
#include "Harness.h"

#include <atomic>

namespace quorrel::testsupport {
namespace {

using namespace std::chrono_literals;

class RefreshTest : public ClientFixture {
protected:
    // Blocks until the refresh completes, so it suits sequential steps only. Tests that need
    // overlapping calls use promises of their own.
    QUORResult<QUORStoredTokens> refresh() {
        return await<QUORStoredTokens>([&](auto done) { client().auth().refresh({}, done); });
    }
    QUORResult<void> logout() {
        return await<void>([&](auto done) { client().auth().logout({}, done); });
    }
    // Turns the recorded requests into texts such as "POST /api/auth/refresh", so that one
    // comparison covers both which endpoints were called and in which order.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.method + " " + r.path);
        return out;
    }
};

TEST_F(RefreshTest, ConcurrentCallersShareOneRequest) {
    store->put(tokens("old", "r-old"));
    std::promise<void> answer;
    // A shared_future can be copied into the handler and waited on by more than one call, which a
    // plain future does not allow.
    std::shared_future<void> answered = answer.get_future().share();
    server.setHandler([answered](const PlainRequest&) {
        answered.wait();  // the service answers once every caller is in
        return PlainReply::json(200, R"({"token":"new","refreshToken":"r-new","tokenExpirationInstant":1700000000123})");
    });
    constexpr int callers = 8;
    std::vector<std::future<QUORResult<QUORStoredTokens>>> results;
    auto call = [&] {
        // A promise can only be moved. Behind a shared_ptr the completion stays copyable, and the
        // promise lives on after this lambda has returned.
        auto promise = std::make_shared<std::promise<QUORResult<QUORStoredTokens>>>();
        results.push_back(promise->get_future());
        client().auth().refresh({}, [promise](auto r) { promise->set_value(std::move(r)); });
    };
    call();
    // From here on the first refresh is known to be held at the server, so the seven calls that
    // follow cannot find it already finished and start another.
    ASSERT_TRUE(server.waitForRequests(1));
    // Calls made while that refresh is out join it.
    for (int i = 1; i < callers; ++i) call();
    // The answer is let go only now that all eight calls are made; an earlier release would let a
    // late caller begin a second refresh.
    answer.set_value();
    QUORStoredTokens expected{"new", "r-new", 1700000000123, QUORTokenSource::STANDARD};
    for (auto& f : results) {
        auto r = f.get();
        ASSERT_TRUE(r) << r.error().toString();
        EXPECT_EQ(*r, expected);
    }
    // Eight callers get the same record, but the work behind it happens once: one request and one
    // event.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(store->tokens(), expected);
    EXPECT_EQ(log.all(), std::vector<std::string>{"TokenRefresh"});
    auto body = bodyOf(server.requests()[0]);
    EXPECT_EQ(body, Json::parse(R"({"slug":"orvelle","clientId":"client-1","refreshToken":"r-old"})"));

    // A call after the shared refresh finished starts a new one.
    server.setHandler(nullptr);
    server.enqueue("POST", "/api/auth/refresh", PlainReply::json(200, R"({"token":"newer"})"));
    auto again = refresh();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->token, "newer");
    EXPECT_EQ(again->refreshToken, "r-new");  // kept when the answer sends none
    EXPECT_EQ(again->tokenExpirationInstant, 1700000000123);
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(RefreshTest, ConcurrentUnauthorizedRequestsRefreshOnce) {
    store->put(tokens("old"));
    // The reply depends on the bearer alone, so the test holds for every order in which the six
    // requests arrive: the old token gets a 401, the new one gets the profile.
    server.setHandler([](const PlainRequest& r) {
        if (r.path == "/api/auth/refresh") return PlainReply::json(200, R"({"token":"new"})");
        if (r.header("authorization") == "Bearer old") return PlainReply::json(401, "{}");
        return PlainReply::json(200, R"({"id":"u","email":"e"})");
    });
    constexpr int callers = 6;
    std::vector<std::future<QUORResult<QUORUser>>> results;
    for (int i = 0; i < callers; ++i) {
        auto promise = std::make_shared<std::promise<QUORResult<QUORUser>>>();
        results.push_back(promise->get_future());
        client().account().getProfile({}, [promise](auto r) { promise->set_value(std::move(r)); });
    }
    for (auto& f : results) {
        auto r = f.get();
        ASSERT_TRUE(r) << r.error().toString();
        EXPECT_EQ(r->id, "u");
    }
    int refreshes = 0;
    // Only refreshes are counted. The number of profile requests varies with timing, since a call
    // that starts after the refresh sends the new token at once and needs no retry.
    for (const auto& r : server.requests()) refreshes += r.path == "/api/auth/refresh";
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(log.all(), std::vector<std::string>{"TokenRefresh"});
}

// A store that, once told which library thread to watch, holds that thread's next read until released: the
// read has its answer, but the caller goes on only later.
class HoldingStore : public RecordingStore {
public:
    // The base class reads before the mutex is taken, so the completion does not run under this
    // lock. Threads other than the watched one return without waiting.
    void get(QUORHostCompletion<std::optional<QUORStoredTokens>> done) override {
        RecordingStore::get(std::move(done));
        std::unique_lock lock(mutex_);
        if (!watched_ || *watched_ != std::this_thread::get_id()) return;
        // Cleared on the first match, so one read is held and later reads by the same thread pass.
        watched_.reset();
        holding_ = true;
        cv_.notify_all();
        // The wait gives up the mutex, which lets release() and waitUntilHolding() in. Since
        // released_ is never set back, the hold works once per store, and a release that comes
        // first is not lost.
        cv_.wait(lock, [&] { return released_; });
    }
    void watch(std::thread::id thread) {
        std::lock_guard lock(mutex_);
        watched_ = thread;
    }
    // Returns false after ten seconds, so a read that never arrives fails the test instead of
    // hanging it.
    bool waitUntilHolding() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 10s, [&] { return holding_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<std::thread::id> watched_;
    bool holding_ = false;
    bool released_ = false;
};

TEST_F(RefreshTest, RefreshThatFinishedWhileA401WasReadIsNotRepeated) {
    auto holding = std::make_shared<HoldingStore>();
    holding->put(tokens("old"));
    auto o = options();
    o.tokenStore = holding;
    // The answer to "/b" makes its caller's next store read (the one that compares the token) wait.
    o.hooks = QUORTransportHooks{nullptr, [&](const QUORResponseCtx& ctx, QUORHostCompletion<void> done) {
                                     // The hook marks its own thread, which relies on that same
                                     // thread doing the next store read. It does so before calling
                                     // done, because the read may follow as soon as the hook
                                     // completes.
                                     if (ctx.url.ends_with("/b") && ctx.status == 401)
                                         holding->watch(std::this_thread::get_id());
                                     done({});
                                 }};
    client(o);
    server.setHandler([](const PlainRequest& r) {
        if (r.path == "/api/auth/refresh") return PlainReply::json(200, R"({"token":"new"})");
        if (r.header("authorization") == "Bearer old") return PlainReply::json(401, "{}");
        return PlainReply::json(200, "{}");
    });
    auto request = [&](std::string path) {
        auto promise = std::make_shared<std::promise<QUORResult<std::optional<std::string>>>>();
        client().transport().request(path, "GET", std::nullopt, {}, true, {}, std::nullopt,
                                     [promise](auto r) { promise->set_value(std::move(r)); });
        return promise->get_future();
    };
    // "/b" was refused with the old token and read "old" back; then "/a" refreshes and finishes entirely.
    auto b = request("/b");
    // "/b" has to be parked before "/a" starts. Otherwise both could join the same refresh, and
    // the case of a refresh already finished would not be tested.
    ASSERT_TRUE(holding->waitUntilHolding());
    auto a = request("/a");
    ASSERT_TRUE(a.get());
    // "/b" goes on with a stale read of "old", equal to the token it sent, so that comparison
    // alone cannot tell it of the refresh. It must still notice the newer token before it
    // refreshes, and retry with "new".
    holding->release();
    ASSERT_TRUE(b.get());
    int refreshes = 0;
    for (const auto& r : server.requests()) refreshes += r.path == "/api/auth/refresh";
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(server.requests().back().header("authorization"), "Bearer new");
    EXPECT_EQ(log.all(), std::vector<std::string>{"TokenRefresh"});
}

TEST_F(RefreshTest, RecordWithoutSourceFallsBackToTheAnonymousFamilyOnce) {
    struct Case {
        int anonymousStatus;
        bool cleared;
        std::vector<std::string> events;
    };
    // The standard endpoint refuses the record in each row, and the anonymous answer settles the
    // outcome: 200 renews the session, 401 clears it and logs Logout, 500 keeps the record and
    // logs nothing.
    for (const Case& c : {Case{200, false, {"TokenRefresh"}}, Case{401, true, {"Logout"}}, Case{500, false, {}}}) {
        SCOPED_TRACE(c.anonymousStatus);
        server.clearRequests();
        // Dropping the client before the log and store are set up keeps state from one row out of
        // the next.
        client_.reset();
        log.clear();
        // The null source is what permits the second attempt; a record with a known source is
        // tried at one endpoint only.
        store->put(tokens("old", "r-old", 0, std::nullopt));
        server.enqueue("POST", "/api/auth/refresh", PlainReply::json(401, R"({"error":"invalid_grant"})"));
        server.enqueue("POST", "/api/auth/anonymous/refresh",
                       c.anonymousStatus == 200 ? PlainReply::json(200, R"({"token":"guest-new"})")
                                                : PlainReply::json(c.anonymousStatus, R"({"error":"second"})"));
        auto result = refresh();
        EXPECT_EQ(paths(), (std::vector<std::string>{"POST /api/auth/refresh", "POST /api/auth/anonymous/refresh"}));
        EXPECT_EQ(log.all(), c.events);
        if (c.anonymousStatus == 200) {
            ASSERT_TRUE(result);
            // Success records which endpoint worked, so the session's kind need not be found out
            // by trial again.
            EXPECT_EQ(store->tokens()->source, QUORTokenSource::EXCHANGE);
            // The next refresh goes straight to the anonymous endpoint, without clientId.
            server.clearRequests();
            server.enqueue("POST", "/api/auth/anonymous/refresh", PlainReply::json(200, R"({"token":"guest-2"})"));
            ASSERT_TRUE(refresh());
            EXPECT_EQ(paths(), std::vector<std::string>{"POST /api/auth/anonymous/refresh"});
            EXPECT_FALSE(bodyOf(server.requests()[0]).contains("clientId"));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().api->code(), "second");  // the second error, not the first 401
            EXPECT_EQ(result.error().api->status(), c.anonymousStatus);
            EXPECT_EQ(store->tokens().has_value(), !c.cleared);
        }
    }
}

// In contrast to a record without a source, this one gets no second attempt: a single 401 clears
// the store and logs Logout.
TEST_F(RefreshTest, RejectedStandardRefreshEndsTheSessionWithoutFallback) {
    store->put(tokens("old"));
    server.enqueue("POST", "/api/auth/refresh", PlainReply::json(401, "{}"));
    auto result = refresh();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().api->status(), 401);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(store->tokens(), std::nullopt);
    EXPECT_EQ(log.all(), std::vector<std::string>{"Logout"});
}

TEST_F(RefreshTest, GuestSessionUsesAnonymousEndpointWithoutClientIdOrSlugWhenUnset) {
    auto o = options();
    o.slug = std::nullopt;
    client(o);
    store->put(tokens("g", "gr", 0, QUORTokenSource::EXCHANGE));
    // The new token may also arrive as access_token. The answer carries no refresh token, and the
    // call still succeeds.
    server.enqueue("POST", "/api/auth/anonymous/refresh", PlainReply::json(200, R"({"access_token":"g2"})"));
    ASSERT_TRUE(refresh());
    // Comparing the whole body shows that neither slug nor clientId is sent, not even as null.
    EXPECT_EQ(bodyOf(server.requests()[0]), Json::parse(R"({"refreshToken":"gr"})"));
}

TEST_F(RefreshTest, FailuresThatKeepTheSession) {
    store->put(tokens("old"));
    server.enqueue("POST", "/api/auth/refresh", PlainReply::json(500, "{}"));
    auto failed = refresh();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().api->status(), 500);

    server.enqueue("POST", "/api/auth/refresh", PlainReply::never());
    // The server never answers, so the limit of 200 has to end the call, with the code TIMEOUT.
    auto slow = await<QUORStoredTokens>([&](auto done) { client().auth().refresh(QUORCallOptions{200}, done); });
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().api->code(), "TIMEOUT");

    // An answer without a new access token is refused: the old token must not pass for a fresh one.
    server.enqueue("POST", "/api/auth/refresh", PlainReply::json(200, "{}"));
    auto tokenless = refresh();
    ASSERT_FALSE(tokenless);
    EXPECT_EQ(tokenless.error().api->code(), "INVALID_TOKEN_RESPONSE");
    // The HTTP answer was a 200, but the error is raised by the client itself and therefore
    // carries status 0.
    EXPECT_EQ(tokenless.error().api->status(), 0);

    // Checked once after all three failures: the record is the original one, and no event told the
    // host of a change.
    EXPECT_EQ(store->tokens(), tokens("old"));
    EXPECT_TRUE(log.all().empty());
}

// The call fails before anything is sent. Its 401 is set by the client, and since there was no
// session to end, no Logout is logged.
TEST_F(RefreshTest, NothingStored) {
    auto result = refresh();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().api->code(), "NO_REFRESH_TOKEN");
    EXPECT_EQ(result.error().api->message(), "No refresh token stored; call login() first.");
    EXPECT_EQ(result.error().api->status(), 401);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(RefreshTest, LateRefreshDoesNotBringBackASignedOutSession) {
    store->put(tokens("old"));
    std::promise<void> signedOut;
    std::shared_future<void> released = signedOut.get_future().share();
    // Only the refresh is held back. The logout has to be answered while that refresh is still
    // waiting, so the handler tells the two apart by path.
    server.setHandler([released](const PlainRequest& r) {
        if (r.path == "/api/auth/refresh") {
            released.wait();  // the service answers only after the user signed out
            return PlainReply::json(200, R"({"token":"zombie"})");
        }
        return PlainReply::empty(204);
    });
    std::promise<QUORResult<QUORStoredTokens>> promise;
    client().auth().refresh({}, [&](auto r) { promise.set_value(std::move(r)); });
    ASSERT_TRUE(server.waitForRequests(1));
    // The order matters: the refresh is at the server, the logout completes and clears the store,
    // and only then may the refresh answer arrive.
    ASSERT_TRUE(logout());
    signedOut.set_value();
    auto late = promise.get_future().get();
    ASSERT_FALSE(late);
    // The late answer is a valid 200, yet its caller gets Cancelled, and "zombie" reaches neither
    // the store nor the event log.
    EXPECT_EQ(late.error().kind, QUORError::Kind::Cancelled);
    EXPECT_EQ(store->tokens(), std::nullopt);
    EXPECT_EQ(log.all(), std::vector<std::string>{"Logout"});
}

TEST_F(RefreshTest, LogoutEndsTheLocalSessionWhateverTheServiceSays) {
    struct Case {
        std::optional<QUORStoredTokens> stored;
        int status;
        std::vector<std::string> requests;
    };
    // With nothing stored there is no request, but Logout is logged all the same. With a record,
    // 204, 401 and 500 all lead to the same local result, and an EXCHANGE record goes to the
    // anonymous endpoint.
    for (const Case& c : {Case{std::nullopt, 0, {}},
                          Case{tokens("t", "r"), 204, {"POST /api/auth/logout"}},
                          Case{tokens("t", "r"), 401, {"POST /api/auth/logout"}},
                          Case{tokens("t", "r"), 500, {"POST /api/auth/logout"}},
                          Case{tokens("t", "r", 0, QUORTokenSource::EXCHANGE), 200, {"POST /api/auth/anonymous/logout"}}}) {
        SCOPED_TRACE(c.status);
        server.clearRequests();
        log.clear();
        store->put(c.stored);
        server.setHandler([&](const PlainRequest&) { return PlainReply::json(c.status, "{}"); });
        ASSERT_TRUE(logout());
        EXPECT_EQ(paths(), c.requests);
        EXPECT_EQ(store->tokens(), std::nullopt);
        EXPECT_EQ(log.all(), std::vector<std::string>{"Logout"});
        // Guards both the first request and c.stored, which is empty in the row that sends
        // nothing.
        if (!c.requests.empty()) {
            auto body = bodyOf(server.requests()[0]);
            EXPECT_EQ(body["refreshToken"], "r");
            EXPECT_EQ(body.contains("clientId"), c.stored->source != QUORTokenSource::EXCHANGE);
        }
    }
}

TEST_F(RefreshTest, LogoutWithUnreachableServiceStillClears) {
    auto o = options();
    // A closed port makes the connection itself fail, so there is no status to go by; the local
    // session ends even then.
    o.baseUrl = "http://127.0.0.1:" + std::to_string(PlainLoopbackServer::closedPort());
    client(o);
    store->put(tokens("t"));
    ASSERT_TRUE(logout());
    EXPECT_EQ(store->tokens(), std::nullopt);
    EXPECT_EQ(log.all(), std::vector<std::string>{"Logout"});
}

// A store that cannot be read is the one failure here that stops a logout: no request is sent, the
// record stays and no event is logged.
TEST_F(RefreshTest, LogoutStoreReadFailureChangesNothing) {
    auto failure = std::make_exception_ptr(std::runtime_error("locked"));
    store->put(tokens("t"));
    store->failGet = failure;
    auto result = logout();
    ASSERT_FALSE(result);
    // The host's own exception is handed back as the same object, so the host can rethrow and
    // recognise it.
    EXPECT_EQ(result.error().host, failure);
    store->failGet = nullptr;
    EXPECT_EQ(store->tokens(), tokens("t"));
    EXPECT_TRUE(log.all().empty());
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
}  // namespace quorrel::testsupport

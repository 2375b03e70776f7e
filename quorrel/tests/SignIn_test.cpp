/*
 * Runs the client's sign-in calls against a loopback server and checks what comes back, what went
 * over the wire and what the token store holds afterwards. The calls report through a completion,
 * so most tests wrap them in await, which hands back the QUORResult; the tests about immediate
 * refusal pass their own lambda instead. Options are fixed when the client is built, so a test
 * that needs other ones edits a copy of options() and passes it to client(o) before its first
 * call. Server answers are queued by method and path, or produced by one handler when a test makes
 * several calls. The redirect flow adds a scripted handler that stands between the login address
 * request and the code exchange.
 */
#include "Harness.h"

namespace quorrel::testsupport {
namespace {

class SignInTest : public ClientFixture {
protected:
    QUORAuthApi& auth() { return client().auth(); }
};

TEST_F(SignInTest, LoginSendsDefaultsAndStoresTokens) {
    auto o = options();
    // With no slug in the options the login body must carry no slug key at all; the exchange tests
    // below show the configured one being filled in.
    o.slug = std::nullopt;
    // A fixed clock makes the expiry exact: expires_in is in seconds, so 3600 becomes 3'600'000
    // ms, and added to 1'000'000 it gives the stored 4'600'000.
    o.now = [] { return std::int64_t(1'000'000); };
    client(o);
    server.enqueue("POST", "/api/auth/login",
                   PlainReply::json(200, R"({"access_token":"a","refresh_token":"b","expires_in":3600,
                                             "user":{"id":"u1","email":"e@x","guest":null}})"));
    auto result = await<QUORLoginResult>([&](auto done) {
        auth().login(QUORLoginParams{"e@x", "pw", std::nullopt, std::nullopt, std::nullopt, "st"}, {}, done);
    });
    ASSERT_TRUE(result) << result.error().toString();
    // The outer dereference opens the QUORResult and get_if looks into the variant inside. It
    // yields null for the redirect alternative, so a wrong kind of answer fails the next assertion
    // instead of throwing.
    auto* tokensResult = std::get_if<QUORLoginResultTokens>(&*result);
    ASSERT_TRUE(tokensResult);
    EXPECT_EQ(*tokensResult, (QUORLoginResultTokens{"a", "b", 1'000'000 + 3'600'000, QUORUser{"u1", "e@x"}}));
    EXPECT_EQ(store->tokens(), (QUORStoredTokens{"a", "b", 4'600'000, QUORTokenSource::STANDARD}));
    // Comparing the dumped text pins the whole body: the clientId comes from the options, and the
    // three arguments passed as nullopt are left out rather than sent as null.
    EXPECT_EQ(bodyOf(server.requests()[0]).dump(),
              R"({"clientId":"client-1","email":"e@x","password":"pw","state":"st"})");
    EXPECT_FALSE(server.requests()[0].hasHeader("authorization"));
    EXPECT_TRUE(log.all().empty());
}

TEST_F(SignInTest, TokenAnswerRules) {
    const std::int64_t now = 5'000;
    auto o = options();
    o.now = [now] { return now; };
    client(o);
    store->put(tokens("previous", "previous-refresh", 99));
    struct Case {
        const char* answer;
        std::optional<QUORStoredTokens> stored;  // none: refused with INVALID_TOKEN_RESPONSE
    };
    // A non-zero integer tokenExpirationInstant is taken as it is, and a string of digits is
    // parsed. Zero counts as absent, so expires_in decides when present: 5'000 + 60 * 1000 =
    // 65'000. A fraction, or no usable value at all, gives 0. A token of the wrong type is passed
    // over in favour of access_token; if that is missing too, the answer is refused.
    const Case cases[] = {
        {R"({"token":"t","refreshToken":"r","tokenExpirationInstant":1700000000000123})",
         QUORStoredTokens{"t", "r", 1700000000000123, QUORTokenSource::STANDARD}},
        {R"({"token":"t","tokenExpirationInstant":0,"expires_in":60})", QUORStoredTokens{"t", "", now + 60'000, QUORTokenSource::STANDARD}},
        {R"({"token":"t","tokenExpirationInstant":"1234"})", QUORStoredTokens{"t", "", 1234, QUORTokenSource::STANDARD}},
        {R"({"token":"t","tokenExpirationInstant":1.5})", QUORStoredTokens{"t", "", 0, QUORTokenSource::STANDARD}},
        {R"({"token":"t","tokenExpirationInstant":0})", QUORStoredTokens{"t", "", 0, QUORTokenSource::STANDARD}},
        {R"({"token":5,"access_token":"snake"})", QUORStoredTokens{"snake", "", 0, QUORTokenSource::STANDARD}},
        // A sign-in answer without its own access token never inherits the previous session's.
        {R"({"token":5})", std::nullopt},
        {R"({"token":""})", std::nullopt},
        {R"({"authFlow":"REDIRECT"})", std::nullopt},
        {R"("just text")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Accepted cases overwrite the store, so the earlier session is put back for each case.
        // The refused cases depend on it to show that nothing was changed.
        store->put(tokens("previous", "previous-refresh", 99));
        server.enqueue("POST", "/api/auth/otp/complete", PlainReply::json(200, c.answer));
        auto result = await<QUORLoginResult>([&](auto done) { auth().otp().complete("v", "123456", std::nullopt, {}, done); });
        if (c.stored) {
            ASSERT_TRUE(result) << result.error().toString();
            // The whole record is compared, so an answer without a refresh token must store an
            // empty one and not keep "previous-refresh".
            EXPECT_EQ(store->tokens(), c.stored);
            EXPECT_EQ(std::get<QUORLoginResultTokens>(*result).user, QUORUser{});  // placeholder
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().api->code(), "INVALID_TOKEN_RESPONSE");
            EXPECT_EQ(result.error().api->message(), "Token response had no access token");
            // A refused answer must leave the user's earlier session usable, so the check for an
            // access token has to come before any write to the store.
            EXPECT_EQ(store->tokens(), tokens("previous", "previous-refresh", 99));
        }
    }
}

TEST_F(SignInTest, RedirectAnswerStoresNothing) {
    server.enqueue("POST", "/api/auth/login",
                   PlainReply::json(200, R"({"authFlow":"redirect","loginUrl":"https://idp/x","brokered":true})"));
    auto result = await<QUORLoginResult>(
        [&](auto done) { auth().login(QUORLoginParams{"e", "p"}, {}, done); });
    ASSERT_TRUE(result);
    auto* redirect = std::get_if<QUORLoginResultRedirect>(&*result);
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->envelope.loginUrl, "https://idp/x");
    EXPECT_TRUE(redirect->envelope.brokered);
    // Looking at the list of writes is stricter than looking at the current tokens: even a write
    // of an empty record would show up here.
    EXPECT_TRUE(store->writtenRecords().empty());

    // A redirect without an address cannot be followed, so it is a decoding error that names the
    // absent field, not a redirect result with an empty loginUrl.
    server.enqueue("POST", "/api/auth/login", PlainReply::json(200, R"({"authFlow":"redirect"})"));
    auto broken = await<QUORLoginResult>([&](auto done) { auth().login(QUORLoginParams{"e", "p"}, {}, done); });
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, QUORError::Kind::Decoding);
    EXPECT_NE(broken.error().message.find("loginUrl"), std::string::npos);
}

TEST_F(SignInTest, OtpStartNeedsAClientIdAndRefusesOnTheCallingThread) {
    auto o = options();
    o.clientId = std::nullopt;
    client(o);
    bool called = false;
    std::thread::id thread;
    // QUORResult has to start with something; starting as a failure means a success can come only
    // from the completion.
    QUORResult<QUOROtpStartResult> result = std::unexpected(QUORError{});
    // Called without await, because the test must tell a completion that runs inside start() from
    // one delivered later or on another thread.
    auth().otp().start("e@x", std::nullopt, std::nullopt, {}, [&](auto r) {
        called = true;
        thread = std::this_thread::get_id();
        result = std::move(r);
    });
    // This has to stop the test on failure: the lambda refers to locals, and the checks below
    // would otherwise read values that were never delivered.
    ASSERT_TRUE(called);  // before start() returned
    EXPECT_EQ(thread, std::this_thread::get_id());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().api->code(), "CLIENT_ID_REQUIRED");
    EXPECT_EQ(result.error().api->status(), 400);
    EXPECT_EQ(result.error().api->message(),
              "otp.start() requires a clientId, but none was set on AuthClient. Pass `clientId` when constructing "
              "AuthClient \u2014 these endpoints mint the token FOR that client, so the server rejects a request that "
              "does not name one.");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(SignInTest, OtpStartAndComplete) {
    server.enqueue("POST", "/api/auth/otp/start", PlainReply::json(200, R"({"message":"sent","verificationId":"v1"})"));
    auto started = await<QUOROtpStartResult>(
        [&](auto done) { auth().otp().start("a b@x", "my tenant", std::nullopt, {}, done); });
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, (QUOROtpStartResult{"sent", "v1"}));
    auto request = server.requests()[0];
    // The slug and clientId travel in the query and only the email in the body. The space is
    // written as %20, not as a plus sign, and the clientId falls back to the one in the options.
    EXPECT_EQ(request.query, "slug=my%20tenant&clientId=client-1");
    EXPECT_EQ(bodyOf(request), Json::parse(R"({"email":"a b@x"})"));
    EXPECT_EQ(request.header("content-type"), "application/json");

    // A 200 answer that holds no object still counts as started, with both fields at their
    // defaults. The login address calls are stricter and treat "[]" as a decoding error.
    for (const char* empty : {"", "null", "[]"}) {
        server.enqueue("POST", "/api/auth/otp/start", PlainReply::json(200, empty));
        auto result = await<QUOROtpStartResult>([&](auto done) { auth().otp().start("e", std::nullopt, "c2", {}, done); });
        ASSERT_TRUE(result) << empty;
        EXPECT_EQ(*result, QUOROtpStartResult{});
    }

    // Four start requests have been recorded by now, one from the first call and three from the
    // loop; clearing them makes index 0 the complete request.
    server.clearRequests();
    server.enqueue("POST", "/api/auth/otp/complete", PlainReply::json(200, R"({"token":"t","user":{"id":"u","email":"e"}})"));
    auto completed = await<QUORLoginResult>([&](auto done) { auth().otp().complete("v1", "123456", std::nullopt, {}, done); });
    ASSERT_TRUE(completed);
    EXPECT_EQ(std::get<QUORLoginResultTokens>(*completed).user, (QUORUser{"u", "e"}));
    EXPECT_EQ(server.requests()[0].query, "clientId=client-1");
    EXPECT_EQ(bodyOf(server.requests()[0]).dump(), R"({"verificationId":"v1","code":"123456"})");
}

TEST_F(SignInTest, GuestAndUpgradeAreExchangeSessions) {
    store->put(tokens("guest-token", "gr", 0, QUORTokenSource::EXCHANGE));
    server.enqueue("POST", "/api/auth/anonymous/upgrade", PlainReply::json(200, R"({"token":"full"})"));
    QUORUpgradeParams params;
    params.email = "e";
    // Set to show that upgrade() does not send it: the body checked below has the email and
    // clientId but no slug.
    params.slug = "ignored";
    auto upgraded = await<QUORLoginResult>([&](auto done) { auth().upgrade(params, {}, done); });
    ASSERT_TRUE(upgraded);
    auto request = server.requests()[0];
    // The upgrade goes out with the stored guest token as bearer, so the guest session must be in
    // the store before the call. A plain login sends no authorization header.
    EXPECT_EQ(request.header("authorization"), "Bearer guest-token");
    EXPECT_EQ(bodyOf(request).dump(), R"({"email":"e","clientId":"client-1"})");
    EXPECT_EQ(store->tokens()->source, QUORTokenSource::EXCHANGE);

    server.enqueue("POST", "/api/auth/anonymous", PlainReply::json(200, R"({"token":"g"})"));
    ASSERT_TRUE(await<QUORLoginResult>([&](auto done) { auth().loginAsGuest(std::nullopt, "other", {}, done); }));
    // An omitted slug falls back to the configured "orvelle", while the clientId given in the call
    // wins over "client-1". Index 1 is right because the upgrade request is still in the list.
    EXPECT_EQ(bodyOf(server.requests()[1]).dump(), R"({"slug":"orvelle","clientId":"other"})");
    EXPECT_EQ(store->tokens()->source, QUORTokenSource::EXCHANGE);
}

TEST_F(SignInTest, LoginAddressQueries) {
    auto o = options();
    // Without configured defaults each query holds just what the call passes, so the exact
    // comparisons below also prove that absent values add no empty parameters.
    o.slug = std::nullopt;
    o.clientId = std::nullopt;
    client(o);
    server.setHandler([](const PlainRequest&) { return PlainReply::json(200, R"({"loginUrl":"https://l"})"); });
    auto only = await<QUORLoginUrlResult>([&](auto done) {
        auth().loginUrl("app://cb", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, done);
    });
    ASSERT_TRUE(only);
    EXPECT_EQ(*only, QUORLoginUrlResult{"https://l"});
    EXPECT_EQ(server.requests()[0].query, "redirect_uri=app%3A%2F%2Fcb");

    ASSERT_TRUE(await<QUORLoginUrlResult>(
        [&](auto done) { auth().signInWithGoogle("r", "s", "ch", std::nullopt, {}, done); }));
    EXPECT_EQ(server.requests()[1].query, "slug=s&redirect_uri=r&code_challenge=ch&kc_idp_hint=google");

    ASSERT_TRUE(await<QUORLoginUrlResult>(
        [&](auto done) { auth().startSocialLogin("apple/../x?y", std::nullopt, "c", {}, done); }));
    // The provider name fills one path segment. Its slashes and question mark are escaped, so
    // "apple/../x?y" can neither climb to another path nor start the query early.
    EXPECT_EQ(server.requests()[2].path, "/api/auth/social/apple%2F..%2Fx%3Fy/start");
    EXPECT_EQ(server.requests()[2].query, "clientId=c");

    server.setHandler([](const PlainRequest&) { return PlainReply::json(200, "[]"); });
    auto notObject = await<QUORLoginUrlResult>(
        [&](auto done) { auth().startSocialLogin("apple", std::nullopt, std::nullopt, {}, done); });
    ASSERT_FALSE(notObject);
    EXPECT_EQ(notObject.error().kind, QUORError::Kind::Decoding);
}

TEST_F(SignInTest, CodeExchangesReturnEnvelopes) {
    server.enqueue("POST", "/api/auth/social/exchange-code",
                   PlainReply::json(200, R"({"token":"t","refreshToken":"r","user":{"id":"u"}})"));
    auto social = await<QUORTokenEnvelope>([&](auto done) { auth().exchangeSocialCode("c1", {}, done); });
    ASSERT_TRUE(social);
    EXPECT_EQ(*social, (QUORTokenEnvelope{"t", "r", 0, QUORUser{}}));  // undecodable user: placeholder
    // The social exchange sends the code alone, although a slug and clientId are configured;
    // exchangeCode below adds both.
    EXPECT_EQ(bodyOf(server.requests()[0]).dump(), R"({"code":"c1"})");

    server.enqueue("POST", "/api/auth/exchange-code", PlainReply::json(200, R"({"token":"t2"})"));
    ASSERT_TRUE(await<QUORTokenEnvelope>(
        [&](auto done) { auth().exchangeCode("c2", "ver", std::nullopt, std::nullopt, std::nullopt, {}, done); }));
    EXPECT_EQ(bodyOf(server.requests()[1]).dump(),
              R"({"slug":"orvelle","clientId":"client-1","code":"c2","codeVerifier":"ver"})");
}

class ScriptedRedirectHandler : public QUORRedirectHandler {
public:
    // Must be set before authorize() runs, since calling an empty std::function throws. The
    // handler completes on the spot, inside authorize().
    std::function<QUORHostResult<QUORAuthorizeResult>(const std::string& url)> answer;
    std::string seenUrl;
    void authorize(std::string url, std::string, QUORHostCompletion<QUORAuthorizeResult> done) override {
        seenUrl = url;
        done(answer(url));
    }
};

TEST_F(SignInTest, AuthorizeRequiresTheStateItSent) {
    auto handler = std::make_shared<ScriptedRedirectHandler>();
    auto o = options();
    o.redirectHandler = handler;
    client(o);
    std::string sentState;
    server.setHandler([&](const PlainRequest& r) {
        if (r.path == "/api/auth/login-url") {
            auto at = r.query.find("state=");
            // Skips the six characters of "state=" and takes the rest of the query, so the state
            // has to be the last parameter; anything after it would break the length and hex
            // checks below.
            sentState = r.query.substr(at + 6);
            return PlainReply::json(200, R"({"loginUrl":"https://idp/login","codeVerifier":"v"})");
        }
        return PlainReply::json(200, R"({"token":"t"})");
    });
    auto authorize = [&] {
        return await<QUORTokenEnvelope>([&](auto done) {
            client().auth().authorize("app://cb", "google", std::nullopt, std::nullopt, std::nullopt, {}, done);
        });
    };

    // sentState is captured by reference and read when the handler is asked, by which time the
    // login address request has filled it in. A copy taken here would still be empty.
    handler->answer = [&](const std::string&) { return QUORAuthorizeResult{"code", sentState}; };
    auto ok = authorize();
    ASSERT_TRUE(ok) << ok.error().toString();
    EXPECT_EQ(handler->seenUrl, "https://idp/login");
    // 64 upper-case hex digits stand for 32 bytes of state.
    EXPECT_EQ(sentState.size(), 64u);
    EXPECT_EQ(sentState.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    auto exchange = server.requests().back();
    EXPECT_EQ(exchange.path, "/api/auth/exchange-code");
    // The verifier is the one returned with the login address, and the redirect address repeats
    // the one given to authorize().
    EXPECT_EQ(bodyOf(exchange).dump(),
              R"({"slug":"orvelle","clientId":"client-1","code":"code","codeVerifier":"v","redirectUri":"app://cb"})");

    // A wrong state and a missing one are refused alike, and before the code is spent: the single
    // request counted is the one for the login address.
    for (std::optional<std::string> state : {std::optional<std::string>("forged"), std::optional<std::string>()}) {
        server.clearRequests();
        handler->answer = [&](const std::string&) { return QUORAuthorizeResult{"code", state}; };
        auto refused = authorize();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().api->code(), "STATE_MISMATCH");
        EXPECT_EQ(refused.error().api->message(), "OAuth state did not match; possible CSRF.");
        EXPECT_EQ(server.requestCount(), 1);  // no exchange
    }

    auto cancelled = std::make_exception_ptr(std::runtime_error("user closed the page"));
    handler->answer = [&](const std::string&) { return std::unexpected(cancelled); };
    auto closed = authorize();
    ASSERT_FALSE(closed);
    // Equal exception_ptr values refer to the same exception object, so the host gets back its own
    // error and not a wrapped copy.
    EXPECT_EQ(closed.error().host, cancelled);
}

TEST_F(SignInTest, AuthorizeWithoutHandlerIsRefusedAtOnce) {
    bool called = false;
    client().auth().authorize("r", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, [&](auto r) {
        called = true;
        // Inside a lambda ASSERT_FALSE returns only from the lambda, which keeps the next line
        // from reading the error of a success; the test itself goes on.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().api->code(), "REDIRECT_UNSUPPORTED");
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(client().capabilities(), (QUORCapabilities{true, false}));
}

}  // namespace
}  // namespace quorrel::testsupport

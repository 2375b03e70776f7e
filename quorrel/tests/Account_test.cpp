/*
 * Runs the account and administration calls end to end against a loopback HTTP server. Each test
 * starts with a token in the recording store, scripts the server through queued replies or a
 * handler, and blocks in await until the completion has run. It then compares the decoded result
 * with the requests the server saw and, where relevant, with the stored tokens and emitted events.
 */
#include "Harness.h"

namespace quorrel::testsupport {
namespace {

class AccountTest : public ClientFixture {
protected:
    // Seeds the store through put, which bypasses the record of writes. The helper's default
    // expiry of 0 does not force a refresh first: the tests below see this token sent as it is.
    void SetUp() override { store->put(tokens("bearer")); }
    QUORAccountApi& account() { return client().account(); }
    // Counts every request since the test began or since the last clearRequests. A failed EXPECT
    // does not stop the test, so an empty list returns a blank request instead of calling back()
    // on an empty vector.
    PlainRequest only() {
        auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? PlainRequest{} : requests.back();
    }
};

TEST_F(AccountTest, GetProfileDecodesStrictlyAndNeverSubstitutes) {
    // The unknown member "extra" must be ignored, so that a server can add fields without breaking
    // decoding.
    server.enqueue("GET", "/api/secured/account/profile", PlainReply::json(200, R"({"id":"u","email":"e","extra":1})"));
    auto profile = await<QUORUser>([&](auto done) { account().getProfile(QUORCallOptions{8000}, done); });
    ASSERT_TRUE(profile);
    EXPECT_EQ(*profile, (QUORUser{"u", "e"}));
    // Has to come before the loop below, whose further requests would break the count of one.
    EXPECT_EQ(only().header("authorization"), "Bearer bearer");

    // An empty body, a wrong top-level type, a missing member and an explicit null each fail; none
    // may turn into a user with an empty email.
    for (const char* body : {"", "[]", R"({"id":"u"})", R"({"id":"u","email":null})"}) {
        SCOPED_TRACE(body);
        server.enqueue("GET", "/api/secured/account/profile", PlainReply::json(200, body));
        auto failed = await<QUORUser>([&](auto done) { account().getProfile({}, done); });
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, QUORError::Kind::Decoding);
    }
    server.enqueue("GET", "/api/secured/account/profile", PlainReply::json(200, R"({"id":"u"})"));
    auto missing = await<QUORUser>([&](auto done) { account().getProfile({}, done); });
    // The message has to name both the missing member and the type being decoded, so a failure can
    // be traced to its field.
    EXPECT_NE(missing.error().message.find("'email'"), std::string::npos);
    EXPECT_NE(missing.error().message.find("com.hollowmere.quorrel.User"), std::string::npos);
}

TEST_F(AccountTest, ProfileRejectedAfterRefreshReportsAuthErrorFirst) {
    // Both the call and the refresh it triggers get a 401. The two bodies carry the error as a
    // plain string and as an object, and a code is read from either form.
    server.setHandler([](const PlainRequest& r) {
        if (r.path == "/api/auth/refresh") return PlainReply::json(401, R"({"error":"invalid_grant"})");
        return PlainReply::json(401, R"({"error":{"code":"INVALID_TOKEN","message":"expired"}})");
    });
    std::vector<std::string> seenAtCompletion;
    auto profile = await<QUORUser>([&](auto done) {
        account().getProfile({}, [&, done](auto r) {
            // Copies the log inside the completion, because a look after await returned could not
            // tell whether the events came before or after the caller learned the outcome.
            seenAtCompletion = log.all();
            done(std::move(r));
        });
    });
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().api->status(), 401);
    // The error of the original call stays the main one, and the refused refresh is attached to it
    // instead of replacing it.
    EXPECT_EQ(profile.error().api->code(), "INVALID_TOKEN");
    ASSERT_TRUE(profile.error().api->refreshError());
    EXPECT_EQ(profile.error().api->refreshError()->code(), "invalid_grant");
    EXPECT_EQ(seenAtCompletion, (std::vector<std::string>{"Logout", "AuthError"}));
    // The refused refresh ends the session, so the stored tokens are gone as well.
    EXPECT_EQ(store->tokens(), std::nullopt);
}

TEST_F(AccountTest, UpdateProfileSendsOnlyGivenNames) {
    server.setHandler([](const PlainRequest&) { return PlainReply::json(200, R"({"id":"u","email":"e","lastName":"L"})"); });
    auto updated = await<QUORUser>([&](auto done) { account().updateProfile(std::nullopt, "L", {}, done); });
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->lastName, "L");
    // With neither name given the request still goes out, as an empty object.
    ASSERT_TRUE(await<QUORUser>([&](auto done) { account().updateProfile(std::nullopt, std::nullopt, {}, done); }));
    auto requests = server.requests();
    EXPECT_EQ(requests[0].method, "PUT");
    // The absent first name is left out of the body; sending null or "" could be taken as a wish
    // to erase it.
    EXPECT_EQ(requests[0].body, R"({"lastName":"L"})");
    EXPECT_EQ(requests[1].body, "{}");
}

TEST_F(AccountTest, UserinfoKeepsTextAsWritten) {
    server.enqueue("GET", "/api/secured/userinfo",
                   PlainReply::json(200, R"({"s":"x","n":3,"f":1.50,"b":true,"z":null,"a":["a","b"],"o":{"k":1}})"));
    auto info = await<std::map<std::string, std::string>>([&](auto done) { account().userinfo({}, done); });
    ASSERT_TRUE(info);
    // Strings lose their quotes, while arrays and objects become compact JSON and null becomes the
    // word "null". The number 1.50 keeps its trailing zero, which a round trip through a double
    // would drop.
    EXPECT_EQ(*info, (std::map<std::string, std::string>{{"s", "x"}, {"n", "3"}, {"f", "1.50"}, {"b", "true"},
                                                          {"z", "null"}, {"a", R"(["a","b"])"}, {"o", R"({"k":1})"}}));
    // A missing body or a non-object gives an empty map here, whereas getProfile treats both as
    // decoding failures.
    for (const char* body : {"", "[1]"}) {
        server.enqueue("GET", "/api/secured/userinfo", PlainReply::json(200, body));
        auto empty = await<std::map<std::string, std::string>>([&](auto done) { account().userinfo({}, done); });
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->empty());
    }
}

TEST_F(AccountTest, UserinfoNumbersKeepTheirTextAtAnySize) {
    // Each value would change if stored as a number: an integer -0 loses its sign, 1e5 may be
    // printed differently, and the 23-digit value does not fit in 64 bits.
    server.enqueue("GET", "/api/secured/userinfo",
                   PlainReply::json(200, R"({"z":-0,"e":1e5,"big":12345678901234567890123,"n":-0.0})"));
    auto info = await<std::map<std::string, std::string>>([&](auto done) { account().userinfo({}, done); });
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (std::map<std::string, std::string>{
                         {"z", "-0"}, {"e", "1e5"}, {"big", "12345678901234567890123"}, {"n", "-0.0"}}));

    // Many numeric members are read in linear time: each member looked for its text in a scan of all of them
    // (and each new key in a scan of the keys before it), which took seconds for this many (as
    // many as fit in the largest answer).
    const std::size_t members = kCostsMeaningful ? 60'000 : 10'000;
    std::string body = "{";
    // Builds "k0":-0, "k1":-1 and so on, with a comma before every member but the first. The keys
    // are distinct, so the map must end up with as many entries as members.
    for (std::size_t i = 0; i < members; ++i) body += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":-" + std::to_string(i);
    server.enqueue("GET", "/api/secured/userinfo", PlainReply::json(200, body + "}"));
    QUORResult<std::map<std::string, std::string>> many;
    // Processor time is taken for the whole process, so work done by the in-process server counts
    // against the two seconds too.
    expectCpuTimeBelow(std::chrono::seconds(2), [&] {
        many = await<std::map<std::string, std::string>>([&](auto done) { account().userinfo({}, done); });
    });
    ASSERT_TRUE(many);
    ASSERT_EQ(many->size(), members);
    // The first member is the telling one: -0 survives only if its source text was used.
    EXPECT_EQ(many->at("k0"), "-0");
    EXPECT_EQ(many->at("k" + std::to_string(members - 1)), "-" + std::to_string(members - 1));
}

TEST_F(AccountTest, DeepAnswersFailAsDecodingOnEveryRawAnswerPath) {
    const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
    // Paths ending in "/error" return the same body with status 500, so the reading of successes
    // and of failures both meet it.
    server.setHandler([&](const PlainRequest& r) {
        return PlainReply::json(r.path.ends_with("/error") ? 500 : 200, deep);
    });
    using Raw = std::optional<std::string>;
    auto admin = client().admin("r1");
    auto tenant = client().tenantAdmin("t1");
    // Returns a starter for await. Path and body are captured by copy, since the inner lambda runs
    // after this call's parameters are gone.
    auto viaTransport = [&](std::string path, Raw body) {
        return [&, path, body](auto done) {
            client().transport().request(path, "POST", body, {}, true, {}, std::nullopt, done);
        };
    };
    std::vector<std::pair<std::string, QUORResult<void>>> results;
    // Reduces results of different types to success or error, so that one loop can check them all.
    auto note = [&]<class T>(std::string name, QUORResult<T> r) {
        results.emplace_back(name, r ? QUORResult<void>{} : QUORResult<void>(std::unexpected(r.error())));
    };
    note("getProfile", await<QUORUser>([&](auto d) { account().getProfile({}, d); }));
    note("userinfo", await<std::map<std::string, std::string>>([&](auto d) { account().userinfo({}, d); }));
    note("listSessions", await<Raw>([&](auto d) { account().listSessions({}, d); }));
    note("devices", await<Raw>([&](auto d) { account().devices({}, d); }));
    note("listCredentials", await<std::vector<QUORCredential>>([&](auto d) { account().listCredentials({}, d); }));
    note("users.get", await<Raw>([&](auto d) { admin.users().get("u1", {}, d); }));
    note("users.list", await<Raw>([&](auto d) { tenant.users().list(std::nullopt, std::nullopt, std::nullopt, {}, d); }));
    note("transport answer", await<Raw>(viaTransport("/p", std::nullopt)));
    // Too deep a body on a 500 surfaces as a decoding failure, not as an API error carrying the
    // status.
    note("transport error answer", await<Raw>(viaTransport("/error", std::nullopt)));
    // Taken just before the call with a deep request body, because that one must be refused
    // locally and leave the count unchanged.
    const int sent = server.requestCount();
    note("transport request body", await<Raw>(viaTransport("/p", deep)));
    EXPECT_EQ(server.requestCount(), sent);
    for (const auto& [name, result] : results) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, QUORError::Kind::Decoding);
        EXPECT_EQ(result.error().message, "Unexpected JSON input: nested deeper than 512 levels");
    }
}

TEST_F(AccountTest, OperationsThatReturnNothingUseTheirPaths) {
    // The body is valid JSON that no caller asked for; these operations succeed without exposing
    // it.
    server.setHandler([](const PlainRequest&) { return PlainReply::json(200, R"({"ignored":true})"); });
    struct Case {
        std::function<void(QUORCompletion<void>)> call;
        // The target includes the query string, and an empty body means that nothing was sent as
        // content.
        std::string method, target, body;
    };
    const Case cases[] = {
        {[&](auto done) { account().changePassword("old", "new", {}, done); }, "POST",
         "/api/secured/account/change-password", R"({"currentPassword":"old","newPassword":"new"})"},
        {[&](auto done) { account().revokeSession("s/1 x", {}, done); }, "DELETE", "/api/secured/account/sessions/s%2F1%20x",
         ""},
        {[&](auto done) { account().logoutAll({}, done); }, "POST", "/api/secured/account/logout-all", ""},
        {[&](auto done) { account().configureWebauthnPasswordless({}, done); }, "POST",
         "/api/secured/account/configure-webauthn?register=passwordless", ""},
        {[&](auto done) { account().deleteCredential("c1", {}, done); }, "DELETE", "/api/secured/account/credentials/c1",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Resets the count, so that only() sees just the request of the current case.
        server.clearRequests();
        ASSERT_TRUE(await<void>(c.call));
        auto request = only();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.header("authorization"), "Bearer bearer");
    }
    // None of these calls touches the local session: even logoutAll leaves the stored tokens in
    // place and emits no event.
    EXPECT_EQ(store->tokens(), tokens("bearer"));
    EXPECT_TRUE(log.all().empty());
}

TEST_F(AccountTest, RawAnswersCredentialsAndEnrolment) {
    server.enqueue("GET", "/api/secured/account/sessions", PlainReply::json(200, R"([{"id":"s1"}])"));
    // A reply without a body becomes an absent value, while the sessions text is returned exactly
    // as received.
    server.enqueue("GET", "/api/secured/account/devices", PlainReply::empty(200));
    EXPECT_EQ(*await<std::optional<std::string>>([&](auto d) { account().listSessions({}, d); }), R"([{"id":"s1"}])");
    EXPECT_EQ(*await<std::optional<std::string>>([&](auto d) { account().devices({}, d); }), std::nullopt);

    server.enqueue("GET", "/api/secured/account/credentials",
                   PlainReply::json(200, R"([{"id":"c1","type":"password"},{"id":"c2","type":"webauthn","userLabel":"key","createdDate":1700000000000}])"));
    auto credentials = await<std::vector<QUORCredential>>([&](auto d) { account().listCredentials({}, d); });
    ASSERT_TRUE(credentials);
    // The label and creation date are optional: c1 lacks both and still decodes.
    EXPECT_EQ(*credentials, (std::vector<QUORCredential>{{"c1", "password"}, {"c2", "webauthn", "key", 1700000000000}}));
    // An object in place of the list, an entry without its type and an empty body must all fail,
    // not shrink to an empty or partial list.
    for (const char* body : {R"({})", R"([{"id":"c1"}])", ""}) {
        server.enqueue("GET", "/api/secured/account/credentials", PlainReply::json(200, body));
        auto failed = await<std::vector<QUORCredential>>([&](auto d) { account().listCredentials({}, d); });
        ASSERT_FALSE(failed) << body;
        EXPECT_EQ(failed.error().kind, QUORError::Kind::Decoding);
    }

    server.enqueue("POST", "/api/secured/webauthn/enroll", PlainReply::json(200, R"({"redirectUrl":"https://e"})"));
    auto enrolment = await<QUORWebauthnEnrollment>([&](auto d) { account().enrollWebauthn("app://cb", {}, d); });
    ASSERT_TRUE(enrolment);
    EXPECT_EQ(*enrolment, QUORWebauthnEnrollment{"https://e"});
    EXPECT_EQ(server.requests().back().body, R"({"redirectUri":"app://cb"})");
}

TEST_F(AccountTest, DeleteAccountClearsThenAnnounces) {
    // The outer optional tells whether a Logout event arrived, the inner one what the store held
    // at that moment. A single optional could not tell "no event" from "event with an empty
    // store".
    std::optional<std::optional<QUORStoredTokens>> storedAtEvent;
    auto o = options();
    // Replaces the callback of the event log, so `log` records nothing in this test.
    o.onEvent = [&](const QUORAuthEvent& e) {
        if (std::holds_alternative<QUORAuthEventLogout>(e)) storedAtEvent = store->tokens();
    };
    // Builds the client from these options; the plain client() calls below then return this same
    // instance.
    client(o);
    // A refused deletion must leave the session intact: the tokens stay and no Logout is
    // announced.
    server.enqueue("DELETE", "/api/secured/account", PlainReply::json(403, "{}"));
    auto refused = await<void>([&](auto d) { account().deleteAccount({}, d); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().api->status(), 403);
    EXPECT_EQ(store->tokens(), tokens("bearer"));
    EXPECT_FALSE(storedAtEvent);

    server.enqueue("DELETE", "/api/secured/account", PlainReply::text(204, ""));
    ASSERT_TRUE(await<void>([&](auto d) { account().deleteAccount({}, d); }));
    EXPECT_EQ(store->tokens(), std::nullopt);
    ASSERT_TRUE(storedAtEvent);
    EXPECT_EQ(*storedAtEvent, std::nullopt);  // cleared before the event
}

TEST_F(AccountTest, AdministrationPaths) {
    server.setHandler([](const PlainRequest& r) {
        // The single-user path answers without a body and must give an absent value, while the
        // list path returns its text unchanged.
        if (r.path.ends_with("/u1")) return PlainReply::empty(200);
        return PlainReply::json(200, R"([{"id":"u1"}])");
    });
    auto admin = client().admin("r/1");
    EXPECT_EQ(*await<std::optional<std::string>>([&](auto d) { admin.users().get("u1", {}, d); }), std::nullopt);
    auto tenant = client().tenantAdmin("t1");
    EXPECT_EQ(*await<std::optional<std::string>>(
                  [&](auto d) { tenant.users().list(std::nullopt, std::nullopt, std::nullopt, {}, d); }),
              R"([{"id":"u1"}])");
    // Zero and a negative number go out as given: 0 does not count as absent, and the range is
    // left for the server to judge.
    ASSERT_TRUE(await<std::optional<std::string>>([&](auto d) { tenant.users().list("a b", 0, -50, {}, d); }));
    ASSERT_TRUE(await<std::optional<std::string>>(
        [&](auto d) { tenant.users().list(std::nullopt, std::nullopt, 50, {}, d); }));
    auto requests = server.requests();
    // The slash in "r/1" is escaped to %2F, so the slug stays one segment and cannot shift the
    // rest of the path.
    EXPECT_EQ(requests[0].target, "/api/admin/realms/r%2F1/users/u1");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer bearer");
    // With all three filters absent there is no query, not even a bare "?".
    EXPECT_EQ(requests[1].target, "/t/t1/api/admin/users");
    EXPECT_EQ(requests[2].target, "/t/t1/api/admin/users?search=a%20b&first=0&max=-50");
    EXPECT_EQ(requests[3].target, "/t/t1/api/admin/users?max=50");

    server.setHandler([](const PlainRequest&) { return PlainReply::json(403, "{}"); });
    auto forbidden = await<std::optional<std::string>>([&](auto d) { admin.users().get("u2", {}, d); });
    ASSERT_FALSE(forbidden);
    EXPECT_EQ(forbidden.error().api->status(), 403);
}

}  // namespace
}  // namespace quorrel::testsupport

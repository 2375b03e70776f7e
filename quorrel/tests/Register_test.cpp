/*
 * Exercises registration, forgotten-password and password-reset calls, comparing the exact path,
 * query and body sent as well as what reaches the store. A slug or client id passed with a call
 * wins over the one set on the client, and a call that needs one and finds neither is refused
 * before anything is sent. Registration and setPasswordAndLogin store a session; the other reset
 * steps leave the store alone.
 */
#include "Harness.h"

namespace quorrel::testsupport {
namespace {

// Holds what a registration answer needs to decode. It leaves out fusionAuthLinked, which must
// then read as unset.
constexpr const char* kRegistered =
    R"({"realm":"r","userId":"u1","loginUrl":"https://l","token":"t","refreshToken":"rt",
        "tokenExpirationInstant":1700000000000,"user":{"id":"u1","email":"e"}})";

class RegisterTest : public ClientFixture {
protected:
    QUORResult<QUORRegisterResult> registerUser(std::optional<std::string> slug, bool platformWide,
                                                std::optional<std::string> first = std::nullopt) {
        return await<QUORRegisterResult>([&](auto done) {
            client().auth().registerUser("e", "pw", false, first, std::nullopt, slug, std::nullopt, std::nullopt,
                                         platformWide, {}, done);
        });
    }
};

TEST_F(RegisterTest, ChoosesThePathAndSendsOnlyGivenMembers) {
    server.setHandler([](const PlainRequest&) { return PlainReply::json(200, kRegistered); });
    // platformWide takes precedence over the slug: "ignored" turns up in neither the path nor the
    // body.
    auto platform = registerUser("ignored", true);
    ASSERT_TRUE(platform) << platform.error().toString();
    EXPECT_EQ(platform->user, (QUORUser{"u1", "e"}));
    EXPECT_EQ(platform->fusionAuthLinked, std::nullopt);
    // The slug is encoded as a single path segment, so "a/b" becomes "a%2Fb" and cannot add a
    // level to the path.
    ASSERT_TRUE(registerUser("a/b", false, "F"));
    ASSERT_TRUE(registerUser(std::nullopt, false));
    auto requests = server.requests();
    EXPECT_EQ(requests[0].path, "/api/public/register-user");
    // No default client id and no bearer: registration is public.
    EXPECT_EQ(requests[0].body, R"({"email":"e","password":"pw","acceptedTos":false})");
    EXPECT_FALSE(requests[0].hasHeader("authorization"));
    EXPECT_EQ(requests[1].path, "/api/public/tenants/a%2Fb/register-user");
    // Bodies are compared as text, so the order of members counts too. firstName appears only in
    // the call that passed it.
    EXPECT_EQ(requests[1].body, R"({"email":"e","password":"pw","acceptedTos":false,"firstName":"F"})");
    EXPECT_EQ(requests[2].path, "/api/public/tenants/orvelle/register-user");
    // A completed registration also signs the user in: the tokens are stored as a STANDARD session
    // with the instant unchanged.
    EXPECT_EQ(store->tokens(), (QUORStoredTokens{"t", "rt", 1700000000000, QUORTokenSource::STANDARD}));
}

TEST_F(RegisterTest, WithoutAnySlugIsRefusedBeforeSending) {
    auto o = options();
    o.slug = std::nullopt;
    client(o);
    // The refusal must arrive before registerUser returns, because the flag is read right after
    // it. The flag also catches a completion that never runs, which would silently skip the checks
    // inside.
    bool called = false;
    client().auth().registerUser("e", "p", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 false, {}, [&](auto r) {
                                     called = true;
                                     ASSERT_FALSE(r);
                                     EXPECT_EQ(r.error().kind, QUORError::Kind::Argument);
                                     EXPECT_EQ(r.error().message,
                                               "register requires a tenant slug (set `slug` on the client, pass it, or "
                                               "use `platformWide = true`).");
                                 });
    EXPECT_TRUE(called);
    auto forgot = await<void>([&](auto d) { client().auth().forgotPassword("e", std::nullopt, {}, d); });
    ASSERT_FALSE(forgot);
    // The same rule as for registration, but the message offers no platformWide, since this call
    // takes no such argument.
    EXPECT_EQ(forgot.error().message, "forgotPassword requires a tenant slug (set `slug` on the client or pass it).");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RegisterTest, AnswerThatDoesNotDecodeStoresNothing) {
    // Registration is stricter than refresh: access_token is not taken for token. The other rows
    // lack the user's email, hold an array, or are empty, and all of them end as Decoding errors
    // although the status is 200.
    for (const char* body : {R"({"access_token":"t","refresh_token":"r","expires_in":60,"realm":"r","userId":"u",
                                 "loginUrl":"l","user":{"id":"u","email":"e"}})",
                             R"({"realm":"r","userId":"u","loginUrl":"l","token":"t","refreshToken":"r",
                                 "tokenExpirationInstant":1,"user":{"id":"u"}})",
                             "[]", ""}) {
        SCOPED_TRACE(body);
        server.enqueue("POST", "/api/public/register-user", PlainReply::json(200, body));
        auto result = registerUser(std::nullopt, true);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, QUORError::Kind::Decoding);
        // This asks for writes and not just for the current record, so a session stored first and
        // removed afterwards would show as well.
        EXPECT_TRUE(store->writtenRecords().empty());
    }
}

TEST_F(RegisterTest, ForgotPassword) {
    // The space in "t 1" is sent as %20. The answer is plain text with status 202, and the call
    // succeeds because it has no result to decode.
    server.enqueue("POST", "/api/public/tenants/t%201/forgot-password", PlainReply::text(202, "queued"));
    ASSERT_TRUE(await<void>([&](auto d) { client().auth().forgotPassword("e", "t 1", {}, d); }));
    EXPECT_EQ(server.requests()[0].body, R"({"email":"e"})");
}

TEST_F(RegisterTest, PasswordResetFlow) {
    auto& reset = client().auth().passwordReset();
    server.setHandler([](const PlainRequest& r) {
        if (r.path.ends_with("/start")) return PlainReply::empty(200);
        if (r.path.ends_with("/complete")) return PlainReply::json(200, "[1]");
        // Both ways of setting the password share one path, and only login=true in the query tells
        // them apart.
        if (r.query.find("login=true") != std::string::npos)
            return PlainReply::json(200, R"({"token":"after-reset","user":{"id":"u","email":"e"}})");
        return PlainReply::empty(200);
    });
    auto started = await<QUOROtpStartResult>([&](auto d) { reset.start("e", std::nullopt, std::nullopt, {}, d); });
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, QUOROtpStartResult{});
    auto grant = await<QUORPasswordResetGrant>([&](auto d) { reset.complete("v", "123", std::nullopt, {}, d); });
    ASSERT_TRUE(grant);
    // The answer was the array [1], which a reset step treats as an empty record instead of an
    // error, so the grant is an empty string.
    EXPECT_EQ(grant->resetGrant, "");
    auto set = await<QUORPasswordResetResult>([&](auto d) { reset.setPassword("g", "np", "c9", {}, d); });
    ASSERT_TRUE(set);
    EXPECT_EQ(*set, QUORPasswordResetResult{});
    // Has to come before the login step, which is the first one in this flow that writes to the
    // store.
    EXPECT_TRUE(store->writtenRecords().empty());
    auto login = await<QUORLoginResult>([&](auto d) { reset.setPasswordAndLogin("g", "np", std::nullopt, {}, d); });
    ASSERT_TRUE(login);
    // std::get throws if the login ended in another kind of result, so this line also checks that
    // tokens came back.
    EXPECT_EQ(std::get<QUORLoginResultTokens>(*login).token, "after-reset");
    EXPECT_EQ(store->tokens()->token, "after-reset");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    // The start names both slug and client id in the query, while the later steps send the client
    // id alone. In the third request the "c9" passed in replaces "client-1".
    EXPECT_EQ(requests[0].target, "/api/auth/otp/password-reset/start?slug=orvelle&clientId=client-1");
    EXPECT_EQ(requests[0].body, R"({"email":"e"})");
    EXPECT_EQ(requests[1].target, "/api/auth/otp/password-reset/complete?clientId=client-1");
    EXPECT_EQ(requests[1].body, R"({"verificationId":"v","code":"123"})");
    EXPECT_EQ(requests[2].target, "/api/auth/otp/password-reset/set-password?clientId=c9");
    EXPECT_EQ(requests[2].body, R"({"resetGrant":"g","newPassword":"np"})");
    EXPECT_EQ(requests[3].target, "/api/auth/otp/password-reset/set-password?clientId=client-1&login=true");
    for (const auto& r : requests) EXPECT_FALSE(r.hasHeader("authorization"));
}

TEST_F(RegisterTest, PasswordResetNeedsAClientId) {
    auto o = options();
    o.clientId = std::nullopt;
    client(o);
    auto& reset = client().auth().passwordReset();
    std::vector<std::string> messages;
    // Keeps the message up to its first space, which is the name of the call, such as
    // "passwordReset.start()". A message without a space would be kept whole.
    auto note = [&](const QUORError& e) { messages.push_back(e.api->message().substr(0, e.api->message().find(' '))); };
    // These completions have to run before each call returns, since the list is compared
    // afterwards without waiting.
    reset.start("e", std::nullopt, std::nullopt, {}, [&](auto r) { note(r.error()); });
    reset.complete("v", "c", std::nullopt, {}, [&](auto r) { note(r.error()); });
    reset.setPassword("g", "p", std::nullopt, {}, [&](auto r) { note(r.error()); });
    // This call reports itself as passwordReset.setPassword(), which is why that name is expected
    // twice.
    reset.setPasswordAndLogin("g", "p", std::nullopt, {}, [&](auto r) { note(r.error()); });
    client().auth().otp().complete("v", "c", std::nullopt, {}, [&](auto r) { note(r.error()); });
    EXPECT_EQ(messages, (std::vector<std::string>{"passwordReset.start()", "passwordReset.complete()",
                                                  "passwordReset.setPassword()", "passwordReset.setPassword()",
                                                  "otp.complete()"}));
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
}  // namespace quorrel::testsupport

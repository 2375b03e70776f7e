/*
 * Checks how caller-supplied values end up in request paths. One table lists operations with a
 * function to start each, the argument under test and the target expected for "a.b". One test
 * feeds the table values that must be refused, another feeds it a harmless dotted value, and the
 * last sends whole paths straight through the transport, where the segment rule does not apply.
 */
#include "Harness.h"

namespace quorrel::testsupport {
namespace {

// Every operation that puts an argument into the path, with the request a good value sends.
struct SegmentOperation {
    const char* name;
    // Must match the name in the error message word for word, since the refusal test builds its
    // expected text from it.
    const char* argument;
    // Starts the operation with `value` as its path argument; `done` receives whether it succeeded and the error.
    std::function<void(QUORAuthClient&, const std::string& value, std::function<void(QUORResult<void>)> done)> start;
    const char* goodTarget;  // what "a.b" sends
};

// Adapts a completion without a value to an operation that yields one: the value is dropped, an
// error is passed on unchanged. T has to be named by the caller, as it cannot be deduced from
// `done`.
template <class T>
std::function<void(QUORResult<T>)> toVoid(std::function<void(QUORResult<void>)> done) {
    return [done](QUORResult<T> r) { done(r ? QUORResult<void>{} : QUORResult<void>(std::unexpected(r.error()))); };
}

const std::vector<SegmentOperation>& operations() {
    using Raw = std::optional<std::string>;
    // Built once and shared by the tests. Each row varies a single argument and fixes the others
    // to plain values, so a failure points to that argument. Operations reached through admin or
    // tenantAdmin appear once per argument, because the slug or tenant is a path segment too.
    static const std::vector<SegmentOperation> all = {
        {"revokeSession", "sessionId",
         [](auto& c, auto& v, auto done) { c.account().revokeSession(v, {}, done); },
         "/api/secured/account/sessions/a.b"},
        {"deleteCredential", "credentialId",
         [](auto& c, auto& v, auto done) { c.account().deleteCredential(v, {}, done); },
         "/api/secured/account/credentials/a.b"},
        {"users.get", "userId",
         [](auto& c, auto& v, auto done) { c.admin("r1").users().get(v, {}, toVoid<Raw>(done)); },
         "/api/admin/realms/r1/users/a.b"},
        {"admin + users.get", "slug",
         [](auto& c, auto& v, auto done) { c.admin(v).users().get("u1", {}, toVoid<Raw>(done)); },
         "/api/admin/realms/a.b/users/u1"},
        {"admin + users.list", "slug",
         [](auto& c, auto& v, auto done) {
             c.admin(v).users().list(std::nullopt, std::nullopt, std::nullopt, {}, toVoid<Raw>(done));
         },
         "/api/admin/realms/a.b/users"},
        {"tenantAdmin + users.get", "tenant",
         [](auto& c, auto& v, auto done) { c.tenantAdmin(v).users().get("u1", {}, toVoid<Raw>(done)); },
         "/t/a.b/api/admin/users/u1"},
        {"tenantAdmin + users.list", "tenant",
         [](auto& c, auto& v, auto done) {
             c.tenantAdmin(v).users().list(std::nullopt, std::nullopt, std::nullopt, {}, toVoid<Raw>(done));
         },
         "/t/a.b/api/admin/users"},
        {"registerUser", "slug",
         [](auto& c, auto& v, auto done) {
             c.auth().registerUser("e", "p", true, std::nullopt, std::nullopt, v, std::nullopt, std::nullopt, false, {},
                                   toVoid<QUORRegisterResult>(done));
         },
         "/api/public/tenants/a.b/register-user"},
        {"forgotPassword", "slug",
         [](auto& c, auto& v, auto done) { c.auth().forgotPassword("e", v, {}, done); },
         "/api/public/tenants/a.b/forgot-password"},
        {"startSocialLogin", "provider",
         [](auto& c, auto& v, auto done) {
             // The slug and client id in the expected query come from the fixture's options, so
             // changing those means changing this row.
             c.auth().startSocialLogin(v, std::nullopt, std::nullopt, {}, toVoid<QUORLoginUrlResult>(done));
         },
         "/api/auth/social/a.b/start?slug=orvelle&clientId=client-1"},
    };
    return all;
}

class PathSegmentTest : public ClientFixture {
protected:
    void SetUp() override { store->put(tokens("bearer")); }
};

TEST_F(PathSegmentTest, DotAndEmptySegmentsAreRefusedBeforeAnythingIsSent) {
    for (const auto& op : operations()) {
        // "." and ".." would be resolved away by anything that normalises the path, and an empty
        // value would leave two slashes in a row; each would address a different resource.
        for (const std::string value : {"", ".", ".."}) {
            SCOPED_TRACE(std::string(op.name) + " with \"" + value + "\"");
            std::optional<QUORResult<void>> result;
            // Deliberately does without await, which would also accept a completion that came
            // later on another thread.
            op.start(client(), value, [&](QUORResult<void> r) { result = std::move(r); });
            // Refused on the caller's thread, before the call returned.
            ASSERT_TRUE(result);
            ASSERT_FALSE(*result);
            EXPECT_EQ(result->error().kind, QUORError::Kind::Argument);
            EXPECT_EQ(result->error().message,
                      std::string(op.argument) + " must not be empty, \".\" or \"..\": it is sent as one path segment");
        }
    }
    // Checked after the whole loop, so a single request from any operation with any of the values
    // fails the test.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(store->tokens(), tokens("bearer"));
}

TEST_F(PathSegmentTest, OtherValuesWithDotsStayOneSegment) {
    // Registration and social login decode their answers and need complete bodies; the other
    // operations succeed on an empty reply.
    server.setHandler([](const PlainRequest& r) {
        if (r.path.starts_with("/api/public/tenants/a.b/register-user"))
            return PlainReply::json(200, R"({"realm":"r","userId":"u","loginUrl":"l","token":"t","refreshToken":"rt",
                                                   "tokenExpirationInstant":1,"user":{"id":"u","email":"e"}})");
        if (r.path.starts_with("/api/auth/social/")) return PlainReply::json(200, R"({"loginUrl":"https://l"})");
        return PlainReply::empty(200);
    });
    for (const auto& op : operations()) {
        SCOPED_TRACE(op.name);
        server.clearRequests();
        // A dot inside a longer value is ordinary text: "a.b" must pass the check and arrive
        // without escaping.
        auto result = await<void>([&](auto done) { op.start(client(), "a.b", done); });
        ASSERT_TRUE(result) << result.error().toString();
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests()[0].target, op.goodTarget);
    }
}

TEST_F(PathSegmentTest, TransportSendsDotSegmentsOfAPathUnresolved) {
    server.setHandler([](const PlainRequest&) { return PlainReply::json(200, "{}"); });
    // A path given whole is sent as written: dot segments are not collapsed, so "/a/./b/../c" does
    // not become "/a/c", and %2E%2E is neither decoded nor escaped a second time.
    for (const char* path : {"/api/secured/account/sessions/..", "/a/./b/../c", "/x/%2E%2E"}) {
        SCOPED_TRACE(path);
        server.clearRequests();
        ASSERT_TRUE(await<std::optional<std::string>>([&](auto done) {
            client().transport().request(path, "DELETE", std::nullopt, {}, true, {}, std::nullopt, done);
        }));
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests()[0].target, path);
    }
}

}  // namespace
}  // namespace quorrel::testsupport

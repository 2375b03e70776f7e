/*
 * Decodes, prints, compares and hashes the record types, builds API errors from response bodies,
 * and checks the in-memory token store and two client queries. The plain Records tests need no
 * server: they pass literal JSON or values straight in and look at the result. The
 * ClientRecordsTest cases go through a client, one of them with replies queued on the fixture's
 * server. A recurring rule is that an absent member may fall back to a default, while a null or a
 * wrong type is accepted only where the member is optional.
 */
#include "Harness.h"

#include <unordered_set>

namespace quorrel::testsupport {
namespace {

TEST(Records, UserDecoding) {
    // An unknown member is skipped, even when its value is an array, so a service can add members
    // without breaking the decoding.
    auto minimal = QUORUser::fromJson(R"({"id":"u","email":"e","unknown":[1]})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, (QUORUser{"u", "e"}));
    // For guest, null means the same as leaving it out. The required email gets no such leniency
    // in the rows below.
    auto guestNull = QUORUser::fromJson(R"({"id":"u","email":"e","guest":null,"verified":true})");
    ASSERT_TRUE(guestNull);
    EXPECT_EQ(guestNull->guest, std::nullopt);
    EXPECT_EQ(guestNull->verified, true);

    struct Bad {
        const char* json;
        const char* mentions;
    };
    // The error has to help the caller find the fault: a missing member is named in quotes, two
    // missing ones are listed together, a null or wrong type names the member, a root that is no
    // object names the record type, and unparsable text mentions JSON.
    for (Bad b : {Bad{R"({"id":"u"})", "'email'"}, Bad{"{}", "'id', 'email'"}, Bad{R"({"id":"u","email":null})", "email"},
                  Bad{R"({"id":1,"email":"e"})", "id"}, Bad{R"({"id":"u","email":"e","guest":1})", "guest"},
                  Bad{"[]", "com.hollowmere.quorrel.User"}, Bad{"not json", "JSON"}}) {
        SCOPED_TRACE(b.json);
        auto result = QUORUser::fromJson(b.json);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, QUORError::Kind::Decoding);
        EXPECT_NE(result.error().message.find(b.mentions), std::string::npos) << result.error().message;
    }
    // The row above could look for only one text, so "{}" is decoded again to show that the
    // message names the record type as well as the missing members.
    auto both = QUORUser::fromJson("{}");
    EXPECT_NE(both.error().message.find("com.hollowmere.quorrel.User"), std::string::npos);
}

TEST(Records, StoredTokensJson) {
    // The instant 1700000000000 does not fit in 32 bits, so a narrower field would fail here. The
    // absent source is not written back, which makes the output equal the input.
    auto plain = QUORStoredTokens::fromJson(R"({"token":"t","refreshToken":"r","tokenExpirationInstant":1700000000000})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->source, std::nullopt);
    EXPECT_EQ(plain->tokenExpirationInstant, 1700000000000);
    EXPECT_EQ(plain->toJson(), R"({"token":"t","refreshToken":"r","tokenExpirationInstant":1700000000000})");
    auto exchange = QUORStoredTokens::fromJson(
        R"({"token":"t","refreshToken":"r","tokenExpirationInstant":1,"source":"exchange"})");
    ASSERT_TRUE(exchange);
    // The JSON spelling is the lower-case "exchange". The enumerator's own spelling, "EXCHANGE",
    // is among the refused inputs below.
    EXPECT_EQ(exchange->source, QUORTokenSource::EXCHANGE);
    EXPECT_EQ(*QUORStoredTokens::fromJson(exchange->toJson()), *exchange);
    // One fault a row: no refreshToken, a source in the wrong case, null for a required member,
    // and an instant with a fraction, which is refused rather than rounded.
    for (const char* bad : {R"({"token":"t","tokenExpirationInstant":1})",
                            R"({"token":"t","refreshToken":"r","tokenExpirationInstant":1,"source":"EXCHANGE"})",
                            R"({"token":null,"refreshToken":"r","tokenExpirationInstant":1})",
                            R"({"token":"t","refreshToken":"r","tokenExpirationInstant":1.5})"})
        EXPECT_FALSE(QUORStoredTokens::fromJson(bad)) << bad;
    // A record without a source must stay distinct from a STANDARD one, because refresh tries a
    // second endpoint only for the former.
    EXPECT_NE(tokens("a", "r", 1, QUORTokenSource::STANDARD), tokens("a", "r", 1, std::nullopt));
}

TEST(Records, OptionalFieldsAndDefaults) {
    auto envelope = QUORRedirectEnvelope::fromJson(R"({"authFlow":"redirect","loginUrl":"u"})");
    ASSERT_TRUE(envelope);
    // The absent flags become false and the absent message becomes empty. Encoding leaves members
    // with default values out again, so the short JSON survives the round trip.
    EXPECT_EQ(*envelope, (QUORRedirectEnvelope{"redirect", false, false, "", "u"}));
    EXPECT_EQ(envelope->toJson(), R"({"authFlow":"redirect","loginUrl":"u"})");
    // A default stands in for an absent member only. An explicit null for message is an error,
    // since the field is not optional.
    EXPECT_FALSE(QUORRedirectEnvelope::fromJson(R"({"authFlow":"redirect","loginUrl":"u","message":null})"));

    EXPECT_FALSE(QUORLoginUrlResult::fromJson(R"({"slug":"s"})"));
    EXPECT_EQ(*QUORLoginUrlResult::fromJson(R"({"loginUrl":"l"})"), QUORLoginUrlResult{"l"});
    EXPECT_EQ(*QUOROtpStartResult::fromJson("{}"), QUOROtpStartResult{});

    EXPECT_EQ(*QUORPasswordResetGrant::fromJson("{}"), QUORPasswordResetGrant{});
    EXPECT_EQ(*QUORPasswordResetResult::fromJson("{}"), QUORPasswordResetResult{});
    // The same split as for the envelope: without success the record is valid, but null or the
    // number 1 in its place is refused.
    EXPECT_FALSE(QUORPasswordResetResult::fromJson(R"({"success":null})"));
    EXPECT_FALSE(QUORPasswordResetResult::fromJson(R"({"success":1})"));
    EXPECT_EQ(QUORPasswordResetResult{}.toJson(), "{}");

    const char* registered = R"({"realm":"r","userId":"u","loginUrl":"l","fusionAuthLinked":null,"token":"t",
                                 "refreshToken":"rt","tokenExpirationInstant":1,"user":{"id":"u","email":"e"}})";
    auto result = QUORRegisterResult::fromJson(registered);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fusionAuthLinked, std::nullopt);
    // The null fusionAuthLinked is read as unset and then omitted, so the output is the input
    // without that member and without the line break.
    EXPECT_EQ(result->toJson(), R"({"realm":"r","userId":"u","loginUrl":"l","token":"t","refreshToken":"rt","tokenExpirationInstant":1,"user":{"id":"u","email":"e"}})");

    auto info = QUORServerInfo::fromJson(R"({"capabilities":{"webauthn":true}})");
    ASSERT_TRUE(info);
    // A capabilities object that lacks socialProviders gives an empty list, and the missing
    // version gives an empty string.
    EXPECT_EQ(*info, (QUORServerInfo{"", QUORServerCapabilities{{}, true}}));
    EXPECT_EQ(*QUORCredential::fromJson(R"({"id":"c","type":"t"})"), (QUORCredential{"c", "t"}));
    EXPECT_EQ(*QUORWebauthnEnrollment::fromJson(R"({"redirectUrl":"r"})"), QUORWebauthnEnrollment{"r"});
}

TEST(Records, EqualityHashAndRedactedText) {
    // Both tokens start with SECRET, so a single search in the printed text finds a leak of either
    // one.
    QUORLoginResultTokens a{"SECRET1", "SECRET2", 1, QUORUser{"u", "e"}};
    QUORLoginResultTokens b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<QUORLoginResultTokens>{}(a), std::hash<QUORLoginResultTokens>{}(b));
    // The two equal users collapse into one entry and the one with a name stays apart, giving 2.
    // This needs hash and equality to agree.
    std::unordered_set<QUORUser> users{QUORUser{"u", "e"}, QUORUser{"u", "e"}, QUORUser{"u", "e", "name"}};
    EXPECT_EQ(users.size(), 2u);

    for (const std::string& text :
         {a.toString(), QUORTokenEnvelope{"SECRET1", "SECRET2", 1, {}}.toString(),
          tokens("SECRET1", "SECRET2").toString(),
          QUORRegisterResult{"r", "u", "l", std::nullopt, "SECRET1", "SECRET2", 1, {}}.toString(),
          QUORLoginParams{"e", "SECRET1"}.toString(), QUORUpgradeParams{"e", "SECRET1"}.toString()}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("SECRET"), std::string::npos);
        // The placeholder has to be present too. Without this check, a text that simply dropped
        // everything would pass.
        EXPECT_NE(text.find("<redacted>"), std::string::npos);
    }
    EXPECT_EQ((QUORRetryConfig{3, 100}.toString()), "QUORRetryConfig(maxRetries=3, baseDelayMs=100)");
    EXPECT_EQ(toString(QUORAuthEvent{QUORAuthEventLogout::shared()}), "Logout");
    // A newly built event equals the shared instance, so events compare by what they are and not
    // by address.
    EXPECT_EQ((QUORAuthEvent{QUORAuthEventTokenRefresh{}}), (QUORAuthEvent{QUORAuthEventTokenRefresh::shared()}));
}

TEST(Records, ApiErrorFromBodies) {
    struct Case {
        int status;
        std::optional<std::string> body;
        std::string code, message;
        std::optional<std::string> correlationId, timestamp;
    };
    // An error object supplies its own code, message and ids, and its correlationId wins over
    // "header-id". A string error is the code, with error_description as the message or, failing
    // that, the code again. A numeric code counts as UNKNOWN, and with a null error even the
    // description is ignored. Bodies that are absent, not an object or not JSON give UNKNOWN and a
    // message made from the status, such as "Request failed with status 502".
    const Case cases[] = {
        {401, R"({"error":{"code":"INVALID_TOKEN","message":"m","correlationId":"body-id","timestamp":"ts"}})",
         "INVALID_TOKEN", "m", "body-id", "ts"},
        {400, R"({"error":"invalid_grant","error_description":"d"})", "invalid_grant", "d", "header-id", std::nullopt},
        {400, R"({"error":"invalid_grant"})", "invalid_grant", "invalid_grant", "header-id", std::nullopt},
        {403, R"({"error":{"message":"only"}})", "UNKNOWN", "only", "header-id", std::nullopt},
        {400, R"({"error":{"code":7}})", "UNKNOWN", "Request failed with status 400", "header-id", std::nullopt},
        {400, R"({"error":null,"error_description":"d"})", "UNKNOWN", "Request failed with status 400", "header-id",
         std::nullopt},
        {502, std::nullopt, "UNKNOWN", "Request failed with status 502", "header-id", std::nullopt},
        {502, "[1]", "UNKNOWN", "Request failed with status 502", "header-id", std::nullopt},
        {502, "plain words", "UNKNOWN", "Request failed with status 502", "header-id", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.value_or("<none>"));
        auto error = QUORApiErrorCompanion::from(c.status, "header-id", c.body);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_STREQ(error->what(), c.message.c_str());
        EXPECT_EQ(error->status(), c.status);
        EXPECT_EQ(error->correlationId(), c.correlationId);
        EXPECT_EQ(error->timestamp(), c.timestamp);
        EXPECT_EQ(error->refreshError(), nullptr);
    }
    auto error = std::make_shared<QUORApiError>("A", "m", 401);
    auto cause = std::make_shared<QUORApiError>("B", "n", 401);
    error->setRefreshError(cause);
    // Pointers are compared here: the error hands back the very object it was given, not a copy.
    EXPECT_EQ(error->refreshError(), cause);
    // The host can catch it as the exception it is.
    try {
        throw *cause;
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "n");
    }
}

TEST(Records, MemoryTokenStore) {
    QUORMemoryTokenStore memory;
    EXPECT_FALSE(memory.secure());
    // The store has to call back before get() returns, since got is read on the next line and
    // value() throws while it is empty. The first value() opens that optional, the second the
    // host's result, which leaves the stored record or nullopt.
    auto read = [&] {
        std::optional<QUORHostResult<std::optional<QUORStoredTokens>>> got;
        memory.get([&](auto r) { got.emplace(std::move(r)); });
        return got.value().value();
    };
    EXPECT_EQ(read(), std::nullopt);
    memory.set(tokens("t"), [](auto r) { EXPECT_TRUE(r); });
    EXPECT_EQ(read(), tokens("t"));
    // Writing nullopt is how a record is removed; the read after it finds nothing.
    memory.set(std::nullopt, [](auto) {});
    EXPECT_EQ(read(), std::nullopt);
}

class ClientRecordsTest : public ClientFixture {};

TEST_F(ClientRecordsTest, ServerCapabilities) {
    struct Case {
        PlainReply reply;
        QUORServerInfo expected;
    };
    // With status 200, a body that is an array, a string or empty counts as a server that reports
    // nothing, so the caller gets default info and no error. Only the status decides about
    // failure, as the 500 below shows.
    const Case cases[] = {
        {PlainReply::json(200, "{}"), QUORServerInfo{}},
        {PlainReply::json(200, R"({"version":"2.1","capabilities":{"socialProviders":["apple"],"webauthn":true}})"),
         QUORServerInfo{"2.1", QUORServerCapabilities{{"apple"}, true}}},
        {PlainReply::json(200, "[1,2]"), QUORServerInfo{}},
        {PlainReply::json(200, R"("text")"), QUORServerInfo{}},
        {PlainReply::empty(200), QUORServerInfo{}},
    };
    for (const Case& c : cases) {
        server.enqueue("GET", "/api/public/version", c.reply);
        auto info = await<QUORServerInfo>([&](auto d) { client().serverCapabilities({}, d); });
        ASSERT_TRUE(info) << info.error().toString();
        EXPECT_EQ(*info, c.expected);
    }
    server.enqueue("GET", "/api/public/version", PlainReply::json(500, "{}"));
    auto failed = await<QUORServerInfo>([&](auto d) { client().serverCapabilities({}, d); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().api->status(), 500);
    EXPECT_FALSE(server.requests().back().hasHeader("authorization"));
}

TEST_F(ClientRecordsTest, CapabilitiesAndClock) {
    // The handler is never asked to authorize anything; it only has to be present when the client
    // is built.
    class Handler : public QUORRedirectHandler {
        void authorize(std::string, std::string, QUORHostCompletion<QUORAuthorizeResult>) override {}
    };
    store->secureFlag = true;
    QUORAuthClient convenience(server.baseUrl(), "s", "c", store, std::make_shared<Handler>(), nullptr, std::nullopt,
                               std::nullopt);
    // The pair reflects what the client was given: a store flagged secure and a redirect handler
    // yield true for both, the memory store and a null handler yield false for both.
    EXPECT_EQ(convenience.capabilities(), (QUORCapabilities{true, true}));
    QUORAuthClient plain(server.baseUrl(), std::nullopt, std::nullopt, std::make_shared<QUORMemoryTokenStore>(), nullptr,
                         nullptr, std::nullopt, std::nullopt);
    EXPECT_EQ(plain.capabilities(), (QUORCapabilities{false, false}));
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    // The transport's clock counts milliseconds since the epoch of the system clock. The tolerance
    // of 1000 allows for the time between the two readings.
    EXPECT_NEAR(double(plain.transport().nowMs()), double(wall), 1000.0);
    EXPECT_STREQ(libraryVersion(), "1.0.0");
}

}  // namespace
}  // namespace quorrel::testsupport

/*
 * Checks the request pipeline in-process, from retry arithmetic and URL building to JSON reading
 * and whole exchanges. Pure helpers are compared with literal results. Exchange tests queue
 * answers on a scripted engine, hand it to the transport through its config, then inspect both the
 * outcome and the requests the engine kept. A fixed clock, and a recording sleep where pauses
 * matter, make the results repeatable.
 */
#include "AuthCore.h"
#include "Json.h"
#include "TransportCore.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <regex>
#include <set>

namespace quorrel::detail {
namespace {

TEST(TransportCore, RetryWaitDoublesAndSaturates) {
    // The delay is the base doubled once per earlier retry, with attempts counted from zero: 100,
    // 200, 400.
    EXPECT_EQ(TransportCore::retryDelayMs(100, 0), 100);
    EXPECT_EQ(TransportCore::retryDelayMs(100, 1), 200);
    EXPECT_EQ(TransportCore::retryDelayMs(100, 2), 400);
    // 2^40 doubled 30 times is 2^70, past the 64-bit range, so the result stops at the maximum
    // instead of wrapping.
    EXPECT_EQ(TransportCore::retryDelayMs(std::int64_t(1) << 40, 30), INT64_MAX);
    // Doubling 1 by 63 places would reach the sign bit, and a shift by 1000 is undefined in C++,
    // so both must be caught before any shift.
    EXPECT_EQ(TransportCore::retryDelayMs(1, 63), INT64_MAX);
    EXPECT_EQ(TransportCore::retryDelayMs(1, 1000), INT64_MAX);
    // A negative base yields no wait at all, never a negative duration.
    EXPECT_EQ(TransportCore::retryDelayMs(-5, 3), 0);
}

TEST(TransportCore, CorrelationIdsAreUpperCaseVersion4Uuids) {
    std::set<std::string> seen;
    // The fixed 4 is the version digit and [89AB] the variant digit; lower-case hex fails the
    // match.
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    for (int i = 0; i < 200; ++i) {
        auto id = TransportCore::randomUuid();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so a size of 200 proves that no id came up twice.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(TransportCore, AddressesAndEncoding) {
    EXPECT_EQ(TransportCore::trimBase("https://h///"), "https://h");
    // A base made only of slashes trims to the empty string, which buildUrl rejects with an
    // exception below.
    EXPECT_EQ(TransportCore::trimBase("///"), "");
    // An absent value drops its parameter entirely, so "b" leaves no trace. A space becomes %20
    // and a literal plus %2B, since form decoding would read a bare plus as a space. Names are
    // encoded as well as values.
    EXPECT_EQ(TransportCore::buildUrl("https://h", "/p", {{"a", "x y+z"}, {"b", std::nullopt}, {"c d", "1"}}),
              "https://h/p?a=x%20y%2Bz&c%20d=1");
    // The path already carries a query, so further parameters join with "&" instead of a second
    // "?".
    EXPECT_EQ(TransportCore::buildUrl("https://h", "/p?k=v", {{"a", "1"}}), "https://h/p?k=v&a=1");
    EXPECT_THROW(TransportCore::buildUrl("", "/p", {}), std::invalid_argument);
    // The percent sign is escaped too, so the argument is taken as plain text and not as something
    // already encoded.
    EXPECT_EQ(segment("id", "a/b?c#d%e f"), "/a%2Fb%3Fc%23d%25e%20f");
    EXPECT_EQ(segment("id", "..."), "/...");
}

TEST(TransportCore, LongReader) {
    // Whole numbers and strings of digits are accepted. "big" is the largest 64-bit value and
    // "huge" is one more, so only the latter is refused; 1.0 is refused despite being integral.
    auto object = parseBody(R"({"i":42,"neg":-7,"s":"123","big":"9223372036854775807","frac":1.0,"exp":"1e3",
                                "plus":"+5","null":null,"bool":true,"arr":[1],"obj":{},"huge":"9223372036854775808"})");
    struct Case {
        const char* name;
        std::optional<std::int64_t> expected;
    };
    for (Case c : {Case{"i", 42}, Case{"neg", -7}, Case{"s", 123}, Case{"big", INT64_MAX}, Case{"frac", std::nullopt},
                   Case{"exp", std::nullopt}, Case{"plus", std::nullopt}, Case{"null", std::nullopt},
                   Case{"bool", std::nullopt}, Case{"arr", std::nullopt}, Case{"obj", std::nullopt},
                   Case{"huge", std::nullopt}, Case{"missing", std::nullopt}}) {
        EXPECT_EQ(readLong(object, c.name), c.expected) << c.name;
    }
    EXPECT_EQ(readLong(std::nullopt, "i"), std::nullopt);
}

TEST(TransportCore, LenientBodies) {
    struct Case {
        const char* text;
        Json expected;
    };
    // Bare words become strings and comments are skipped. Text that still cannot be read is kept
    // whole under "raw", including the unterminated object, of which no part is salvaged.
    for (const Case& c : {Case{R"({"a": hello, b: 1, "c": [x, true, null, -2.5]})",
                               Json::parse(R"({"a":"hello","b":1,"c":["x",true,null,-2.5]})")},
                          Case{"{\"a\": 1 // note\n}", Json{{"a", 1}}},
                          Case{"several plain words", Json{{"raw", "several plain words"}}},
                          Case{"{\"a\": \"unterminated", Json{{"raw", "{\"a\": \"unterminated"}}}}) {
        EXPECT_EQ(parseBody(c.text), c.expected) << c.text;
    }
    // An empty body means no value at all, which differs from a "raw" wrapper around empty text.
    EXPECT_EQ(parseBody(""), std::nullopt);
}

TEST(TransportCore, TopLevelNumbersKeepTheirText) {
    using Texts = std::map<std::string, std::string>;
    struct Case {
        const char* json;
        Texts expected;
    };
    // Only numbers directly inside the outer object are reported, exactly as spelled: in the first
    // row the ones under "b" and "c" are nested and "s" is a string, so all three are absent.
    const Case cases[] = {
        {R"({"a":1.50,"b":[2.0],"c":{"d":3.25},"e":-0.0,"f":7,"g":-0,"h":1E+2,"s":"9"})",
         Texts{{"a", "1.50"}, {"e", "-0.0"}, {"f", "7"}, {"g", "-0"}, {"h", "1E+2"}}},
        // Strings, comments and escapes cannot pass for structure; the last of a repeated key wins.
        {"{\"k\\\"{\" : -0, /* \"x\":1 */ \"t\":\"}],\\\"\", \"r\": 1, // \"y\":2\n \"r\": 2.0}",
         Texts{{"k\"{", "-0"}, {"r", "2.0"}}},
        {R"({n: -0, "u": 18446744073709551616})", Texts{{"n", "-0"}, {"u", "18446744073709551616"}}},
        {"[1, 2]", Texts{}},
        {"", Texts{}},
    };
    for (const Case& c : cases) EXPECT_EQ(topLevelNumberTexts(c.json), c.expected) << c.json;
}

TEST(TransportCore, NestingDepthIsBounded) {
    // Each level adds one opening and one closing bracket, so 512 levels make 1024 characters.
    auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_EQ(parseBody(nested(512))->dump().size(), 1024u);
    // The object counts as a level: 1 + 511 reaches the limit of 512. Its length is 5 + 1022 + 1 =
    // 1028.
    EXPECT_EQ(parseStrict(R"({"a":)" + nested(511) + "}").dump().size(), 1028u);
    // Excess depth must throw even where the text is unclosed or only leniently readable; falling
    // back to the "raw" wrapper would hide it.
    for (const std::string& deep : {nested(513), std::string(300000, '['), R"({"a":)" + nested(512) + "}",
                                    "{a: " + nested(600) + ", b: plain words}"}) {
        EXPECT_THROW(parseBody(deep), DecodingError);
        EXPECT_THROW(parseStrict(deep), DecodingError);
    }
    // The host-facing error reader reports such a body without its details.
    auto error = QUORApiErrorCompanion::from(502, "c", nested(300000));
    EXPECT_EQ(error->code(), "UNKNOWN");
    EXPECT_EQ(error->message(), "Request failed with status 502");
}

// An engine that answers from a script without any network.
class ScriptedEngine : public QUORHttpEngine {
public:
    std::vector<QUORHttpRequest> sent;
    std::vector<std::expected<QUORHttpResponse, QUORHttpFailure>> answers;
    void send(QUORHttpRequest request,
              std::function<void(std::expected<QUORHttpResponse, QUORHttpFailure>)> completion) override {
        sent.push_back(std::move(request));
        // The number of recorded requests picks the answer, so a request beyond the script throws
        // std::out_of_range, and clearing `sent` rewinds the script to its first answer.
        auto answer = answers.at(sent.size() - 1);
        // Completes on the calling thread, before send returns.
        completion(std::move(answer));
    }
};

TEST(TransportCore, ExchangeThroughAScriptedEngine) {
    auto engine = std::make_shared<ScriptedEngine>();
    engine->answers.push_back(std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Timeout, ""}));
    engine->answers.push_back(std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Network, ""}));
    engine->answers.push_back(QUORHttpResponse{200, {{"x-correlation-id", "srv"}}, R"({"ok":1})"});
    auto runtime = std::make_shared<Runtime>();
    TransportConfig config;
    config.baseUrl = "https://id.example/";
    config.tokenStore = std::make_shared<QUORMemoryTokenStore>();
    config.engine = engine;
    // Two retries allow three sends, enough for the timeout, the network failure and the final
    // success; the 1 ms base keeps waits short.
    config.retry = QUORRetryConfig{2, 1};
    config.now = [] { return std::int64_t(0); };
    TransportCore transport(config, runtime);
    // The lower-case method is sent as "HEAD", and the base's trailing slash does not double the
    // one in the path.
    auto answer = transport.request("/x", "head", std::nullopt, {}, false, {}, 1234);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Json{{"ok", 1}}));
    ASSERT_EQ(engine->sent.size(), 3u);
    EXPECT_EQ(engine->sent[0].method, "HEAD");
    EXPECT_EQ(engine->sent[0].url, "https://id.example/x");
    EXPECT_EQ(engine->sent[0].timeoutMs, 1234);
    EXPECT_EQ(engine->sent[0].body, std::nullopt);

    engine->sent.clear();
    engine->answers = {std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Network, ""})};
    try {
        // The same retry settings apply, yet a POST that fails on the network is sent once only:
        // repeating it could run its effect twice.
        transport.request("/x", "POST", Json{{"k", "v"}}, {}, false, {}, std::nullopt);
        FAIL() << "expected a failure";
    } catch (const ApiErrorPtr& error) {
        EXPECT_EQ(error->code(), "NETWORK");
        EXPECT_EQ(error->message(), "Network request failed");
    }
    ASSERT_EQ(engine->sent.size(), 1u);
    EXPECT_EQ(engine->sent[0].body, R"({"k":"v"})");
    EXPECT_EQ(engine->sent[0].timeoutMs, QUORTransportKt::DEFAULT_TIMEOUT_MS);
}

TEST(TransportCore, RetryPausesDoubleAndSaturate) {
    struct Case {
        QUORRetryConfig retry;
        int failures;
        std::vector<std::int64_t> pauses;
    };
    // Four failures use up three retries, and no pause follows the last attempt. In the third row
    // 2^62 doubles to 2^63, one past the maximum, so the second pause is already clamped.
    const Case cases[] = {
        {QUORRetryConfig{3, 100}, 4, {100, 200, 400}},
        {QUORRetryConfig{3, 100}, 1, {100}},
        {QUORRetryConfig{100, std::int64_t(1) << 62}, 3, {std::int64_t(1) << 62, INT64_MAX, INT64_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        std::vector<std::int64_t> pauses;
        // Replaces the real sleep with a recorder, without which the third row would wait
        // practically forever.
        auto runtime =
            std::make_shared<Runtime>(Runtime::kMaxThreads, [&](std::chrono::milliseconds ms) { pauses.push_back(ms.count()); });
        auto engine = std::make_shared<ScriptedEngine>();
        for (int i = 0; i < c.failures; ++i) engine->answers.push_back(QUORHttpResponse{503, {}, "busy"});
        // Stays unread when the failures exhaust the retries.
        engine->answers.push_back(QUORHttpResponse{200, {}, "{}"});
        TransportConfig config;
        config.baseUrl = "https://id.example";
        config.tokenStore = std::make_shared<QUORMemoryTokenStore>();
        config.engine = engine;
        config.retry = c.retry;
        config.now = [] { return std::int64_t(0); };
        TransportCore transport(config, runtime);
        try {
            transport.request("/x", "GET", std::nullopt, {}, false, {}, std::nullopt);
            // Reached only when the request succeeded, so the failures must have fitted within the
            // first attempt plus the retries.
            EXPECT_LT(c.failures, c.retry.maxRetries + 1);
        } catch (const ApiErrorPtr& error) {
            EXPECT_EQ(error->status(), 503);
            EXPECT_EQ(c.failures, c.retry.maxRetries + 1);
        }
        EXPECT_EQ(pauses, c.pauses);
        // One send per failure plus the success, capped by the budget: the first row gives min(5,
        // 4) = 4, the second min(2, 4) = 2.
        EXPECT_EQ(engine->sent.size(), std::min<std::size_t>(c.failures + 1, c.retry.maxRetries + 1));
    }
}

TEST(TransportCore, CancelledExchangeIsRaisedUnchanged) {
    auto engine = std::make_shared<ScriptedEngine>();
    engine->answers.push_back(std::unexpected(QUORHttpFailure{QUORHttpFailure::Kind::Cancelled, ""}));
    TransportConfig config;
    config.tokenStore = std::make_shared<QUORMemoryTokenStore>();
    config.engine = engine;
    // Five retries are available, so a single send shows that cancellation itself ends the
    // exchange, not an exhausted budget.
    config.retry = QUORRetryConfig{5, 1};
    config.now = [] { return std::int64_t(0); };
    TransportCore transport(config, std::make_shared<Runtime>());
    // No base address is configured, so a full address is passed; buildUrl refuses a bare path
    // without a base.
    EXPECT_THROW(transport.request("http://h/x", "GET", std::nullopt, {}, false, {}, std::nullopt), Cancelled);
    EXPECT_EQ(engine->sent.size(), 1u);  // not retried
}

}  // namespace
}  // namespace quorrel::detail

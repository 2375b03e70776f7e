/*
 * Tests the update check from its inputs to its result: parsing the build number, building the
 * addresses, deciding from an answer, and a full run over HTTP. The decision cases call decide
 * directly and need no network. The last test sends real requests to a loopback server and waits
 * for the asynchronous result.
 */
#include "updates/UpdateCheck.h"

#include "services/HttpExchange.h"
#include "testing/ManualClock.h"
#include "testing/EventLoop.h"
#include "testing/LoopbackHttpServer.h"
#include "core/BuildNumber.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::updates;
using namespace orvelle::testing;

namespace {

// Fixes the channel and timing values, so that a test varies only the bundle info and the base
// address.
UpdateSettings settingsWithBuild(const QVariantMap& info, const QString& base = "https://cp.example") {
    return UpdateSettings::fromBundle(QUrl(base), "stable", info, 14400, 1200);
}

}  // namespace

TEST(BuildNumber, ParsesSignedDecimalOnly) {
    // The edges are a lone sign, spaces on either side, digits outside ASCII, and both ends of the
    // 64-bit range: one past the largest value gives no number instead of wrapping round.
    const std::vector<std::pair<QString, std::optional<qint64>>> cases = {
        {"812", 812}, {"+812", 812}, {"-5", -5}, {"1.2.3", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
        {" 812", std::nullopt}, {"812 ", std::nullopt}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775808", INT64_MIN}, {"٨١٢", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseBuildNumber(text), expected) << text.toStdString();
}

TEST(UpdateSettings, BuildNumberAndAddresses) {
    const auto withBuild = settingsWithBuild({{"CFBundleVersion", "812"}});
    EXPECT_EQ(withBuild.currentBuild(), 812);
    EXPECT_EQ(withBuild.latestURL().toString(), "https://cp.example/app/latest?platform=linux&channel=stable&build=812");
    EXPECT_EQ(withBuild.feedURL().toString(), "https://cp.example/app/appcast.xml?channel=stable&build=812");
    EXPECT_EQ(settingsWithBuild({{"CFBundleVersion", "+812"}}).currentBuild(), 812);

    // A dotted version, an empty string, a number where a string is expected, and a missing key
    // all give no build. The addresses then leave the build item out altogether.
    for (const QVariantMap& info : {QVariantMap{{"CFBundleVersion", "1.2.3"}}, QVariantMap{{"CFBundleVersion", ""}},
                                    QVariantMap{{"CFBundleVersion", 812}}, QVariantMap{}}) {
        const auto s = settingsWithBuild(info);
        EXPECT_EQ(s.currentBuild(), std::nullopt);
        EXPECT_EQ(s.feedURL().query(), "channel=stable");
        EXPECT_EQ(s.latestURL().query(), "platform=linux&channel=stable");
    }

    // A path in the base address is kept in front of the resource's own path.
    const auto withPath = settingsWithBuild({}, "https://cp.example/api");
    EXPECT_EQ(withPath.latestURL().path(), "/api/app/latest");
    EXPECT_EQ(withPath.feedURL().path(), "/api/app/appcast.xml");

    EXPECT_FALSE(withBuild.usesCustomChannel());
    // The channel name is compared with case, so "Stable" counts as custom although "stable" does
    // not.
    EXPECT_TRUE(UpdateSettings(QUrl("https://cp.example"), "Stable", {}, 1, {}).usesCustomChannel());
    const UpdateSettings beta(QUrl("https://cp.example"), "beta & more", {}, 1, {});
    // Left unescaped, the ampersand would end the item, and the channel would read back as "beta
    // ".
    EXPECT_EQ(QUrlQuery(beta.feedURL()).queryItemValue("channel", QUrl::FullyDecoded), "beta & more");
}

TEST(UpdateCheck, DecisionFromAnswer) {
    const auto decide = [](int status, const char* body) {
        return UpdateCheck::decide(services::HttpAnswer{status, QByteArray(body)});
    };
    const UpdateOffer offer{"2.4", 812, "Fixes"};
    const QByteArray base = R"("version":"2.4","build_number":812,"release_notes":"Fixes")";
    // Puts the given flags after the three offer fields, so each case below states only what
    // differs.
    const auto body = [&](const char* flags) { return "{" + base + "," + flags + "}"; };

    // Required wins even over an explicit "not available".
    EXPECT_EQ(decide(200, body(R"("update_required":true,"update_available":false)")), UpdateDecision::required(offer));
    EXPECT_EQ(decide(200, body(R"("update_required":true,"update_available":true)")), UpdateDecision::required(offer));
    EXPECT_EQ(decide(200, body(R"("update_required":false,"update_available":true)")), UpdateDecision::available(offer));
    EXPECT_EQ(decide(200, body(R"("update_required":false,"update_available":false)")), UpdateDecision::none());
    // For the optional flags, null means the same as a missing key.
    EXPECT_EQ(decide(200, body(R"("update_required":null,"update_available":null)")), UpdateDecision::none());
    // Unknown keys are ignored, even one holding an object; with neither flag present there is
    // nothing to offer.
    EXPECT_EQ(decide(200, body(R"("extra":{"x":1})")), UpdateDecision::none());
    EXPECT_EQ(decide(200, body(R"("update_available":true,"other":"x")")), UpdateDecision::available(offer));
    // Wrong types and missing mandatory keys make the whole answer undecodable.
    EXPECT_EQ(decide(200, body(R"("update_available":"true")")), UpdateDecision::none());
    EXPECT_EQ(decide(200, body(R"("update_required":1)")), UpdateDecision::none());
    // The broken bodies from here on also say that the update is required, so a decoder that let
    // the fault pass would give a required update and fail the test.
    EXPECT_EQ(decide(200, R"({"build_number":812,"update_required":true})"), UpdateDecision::none());
    EXPECT_EQ(decide(200, R"({"version":"2.4","update_required":true})"), UpdateDecision::none());
    EXPECT_EQ(decide(200, R"({"version":"2.4","build_number":"812","update_required":true})"), UpdateDecision::none());
    // A build number must be whole: 812.5 is refused, not rounded.
    EXPECT_EQ(decide(200, R"({"version":"2.4","build_number":812.5,"update_required":true})"), UpdateDecision::none());
    EXPECT_EQ(decide(200, R"({"version":"2.4","build_number":812,"release_notes":7,"update_required":true})"),
              UpdateDecision::none());
    // Null notes are accepted, unlike the number 7 above, and reach the offer as an empty string.
    EXPECT_EQ(decide(200, R"({"version":"2.4","build_number":812,"release_notes":null,"update_required":true})"),
              UpdateDecision::required({"2.4", 812, ""}));
    EXPECT_EQ(decide(200, "not json"), UpdateDecision::none());
    // Only exactly 200 counts.
    EXPECT_EQ(decide(204, body(R"("update_required":true)")), UpdateDecision::none());
    EXPECT_EQ(decide(304, body(R"("update_required":true)")), UpdateDecision::none());
    // A default answer stands for a transfer that failed, and its status is not 200.
    EXPECT_EQ(UpdateCheck::decide(services::HttpAnswer{}), UpdateDecision::none());
}

TEST(UpdateCheck, RunsOneUnauthenticatedGetAgainstTheService) {
    LoopbackHttpServer server;
    server.enqueue("GET", "/app/latest",
                   HttpReply::json(200, R"({"version":"2.4","build_number":812,"update_available":true})"));
    // The fetch callbacks hold the session and the clock by reference, so both are declared before
    // the checks and outlive them.
    QNetworkAccessManager session;
    ManualClock clock;
    const UpdateCheck check(UpdateSettings(QUrl(server.baseUrl()), "stable", 700, 14400, {}),
                            [&session, &clock](QNetworkRequest request) {
                                return services::performHttp(clock, &session, request, "GET", std::nullopt, std::chrono::seconds(10));
                            });
    EXPECT_EQ(check.request().transferTimeout(), 10'000);
    std::optional<UpdateDecision> decision;
    check.run().then([&](UpdateDecision d) { decision = d; });
    // The answer arrives through the event loop. The assertion stops the test on a timeout, before
    // the empty optional is dereferenced.
    ASSERT_TRUE(waitUntil([&] { return decision.has_value(); }));
    EXPECT_EQ(*decision, UpdateDecision::available({"2.4", 812, ""}));
    const auto request = server.requests().at(0);
    // The build is the 700 from the settings, not the 812 that the server offers.
    EXPECT_EQ(request.query, "platform=linux&channel=stable&build=700");
    EXPECT_FALSE(request.hasHeader("authorization"));

    // A refused connection is an answer of `none`, never a failure.
    const UpdateCheck offline(
        UpdateSettings(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort())), "stable",
                       {}, 1, {}),
        [&session, &clock](QNetworkRequest request) {
            return services::performHttp(clock, &session, request, "GET", std::nullopt, std::chrono::seconds(10));
        });
    // Without the reset the first decision would still be there, and the next wait would end at
    // once.
    decision.reset();
    offline.run().then([&](UpdateDecision d) { decision = d; });
    ASSERT_TRUE(waitUntil([&] { return decision.has_value(); }));
    EXPECT_EQ(*decision, UpdateDecision::none());
}

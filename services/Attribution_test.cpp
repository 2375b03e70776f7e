/*
 * Tests the calls made around an install and an account's life, with the small parsers they rely
 * on: tokens in installer names, campaign labels, website device ids, lifecycle facts and deletion
 * feedback. The client tests run against the loopback server of ControlPlaneFixture, which gives
 * queued or handler-made replies and keeps the requests for inspection; the fixture also collects
 * reported errors. A reply has to be in place before the call that uses it, because await returns
 * only when the call has finished.
 */
#include "services/AttributionClient.h"
#include "services/DeletionFeedback.h"
#include "services/DownloadToken.h"
#include "services/LifecycleFactsClient.h"

#include "services/testsupport/ServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;

TEST(DownloadToken, ReadsTheTokenFromInstallerNames) {
    // The accepted names show that a copy suffix, (2) or -3, is not part of the token. The refused
    // ones differ in one respect each: capitals, a final i or 0, seven or nine characters, a
    // version that starts with a dot, or no extension.
    const QList<std::pair<const char*, std::optional<QString>>> cases = {
        {"Orvelle-1.4.2-ab2cd3ef.dmg", "ab2cd3ef"},
        {"Orvelle-1.4.2-ab2cd3ef (2).dmg", "ab2cd3ef"},
        {"Orvelle-1.4.2-ab2cd3ef-3.dmg", "ab2cd3ef"},
        {"Orvelle-1.4.2-ab2cd3ef (\u0663).dmg", "ab2cd3ef"},  // any script's digits in the copy suffix
        {"Orvelle-1.4.2-AB2CD3EF.dmg", std::nullopt},
        {"Orvelle-1.4.2-ab2cd3ei.dmg", std::nullopt},
        {"Orvelle-1.4.2-ab2cd3e0.dmg", std::nullopt},
        {"Orvelle-1.4.2-ab2cd3e.dmg", std::nullopt},
        {"Orvelle-1.4.2-ab2cd3efg.dmg", std::nullopt},
        {"Orvelle-.4.2-ab2cd3ef.dmg", std::nullopt},
        {"Orvelle-1.4.2-ab2cd3ef", std::nullopt},
    };
    for (const auto& [name, token] : cases) EXPECT_EQ(DownloadToken::token(name), token) << name;
    // Seven paths give three tokens: folders are ignored, the repeated aaaaaaaa counts once, names
    // without a token are skipped, and the fourth different token, dddddddd, is left out.
    EXPECT_EQ(DownloadToken::tokens({"/Volumes/a/Orvelle-1-aaaaaaaa.dmg", "Orvelle-1-aaaaaaaa (2).dmg", "/x/readme.txt",
                                     "Orvelle-2-bbbbbbbb.dmg", "Orvelle-2-cccccccc.dmg", "Orvelle-2-dddddddd.dmg", "/"}),
              (QStringList{"aaaaaaaa", "bbbbbbbb", "cccccccc"}));
    EXPECT_TRUE(DownloadToken::tokens({}).isEmpty());
}

TEST(Campaign, CleansLabelsFromTheAnswer) {
    const QString longLabel = QString(200, u'x');
    // The source loses its line separator, newline and outer spaces and becomes newsletter, and
    // the medium is cut from 200 to 150. The number, the lone control character and the unknown
    // key leave no entry.
    const auto c = Campaign::fromAnswer(QJsonObject{{"utm_source", "  news\u2028letter \n"},
                                                    {"utm_medium", longLabel},
                                                    {"utm_term", 5},
                                                    {"utm_campaign", "\u0007"},
                                                    {"other", "ignored"}});
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->labels, (QMap<QString, QString>{{"utm_source", "newsletter"}, {"utm_medium", QString(150, u'x')}}));
    // A blank label and a boolean both drop out, and with no label left the result is nothing, not
    // an empty campaign.
    EXPECT_EQ(Campaign::fromAnswer(QJsonObject{{"utm_source", " "}, {"utm_term", true}}), std::nullopt);
}

TEST(AttributionClient, WebDeviceIds) {
    // Both limits are inclusive: 8 and 80 characters pass, while 7 and 81 fail below.
    EXPECT_EQ(AttributionClient::readWebDeviceID(QString(8, u'a')), QString(8, u'a'));
    EXPECT_EQ(AttributionClient::readWebDeviceID(QString(80, u'9')), QString(80, u'9'));
    EXPECT_EQ(AttributionClient::readWebDeviceID("ab-CD-12"), "ab-CD-12");
    // The last value has eight digits and would pass as text; it fails because it is a JSON
    // number.
    for (const QJsonValue& bad : {QJsonValue(QString(7, u'a')), QJsonValue(QString(81, u'a')), QJsonValue("abc_defgh"),
                                  QJsonValue("abcd\u00E9fgh"), QJsonValue(12345678)})
        EXPECT_EQ(AttributionClient::readWebDeviceID(bad), std::nullopt);
}

TEST(AttributionClient, ReportsTheInstallWithoutCredentials) {
    ControlPlaneFixture f;
    f.server.enqueue("POST", "/app/installs",
                     HttpReply::json(200, R"({"campaign":{"utm_source":"ads"},"web_device_id":"device-1234"})"));
    AttributionClient client(QUrl(f.server.baseUrl()), &f.session, f.tokens, f.clock);
    auto report = await(client.reportInstall({"aaaaaaaa"}, "production", 42));
    EXPECT_EQ(report, InstallReport::landedWith(Campaign{{{"utm_source", "ads"}}}, QString("device-1234")));
    const auto r = f.onlyRequest();
    // The fixture does have a token, as the claim test shows, so the missing header means that the
    // report leaves it out on purpose and not for want of one.
    EXPECT_FALSE(r.hasHeader("authorization"));
    EXPECT_FALSE(r.hasHeader("x-telemetry-project"));
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.json().object(), (QJsonObject{{"tokens", QJsonArray{"aaaaaaaa"}}, {"project", "production"},
                                              {"campaign", true}, {"web_id", true}, {"app_build", 42}}));

    f.server.enqueue("POST", "/app/installs", HttpReply::text(204, ""));
    EXPECT_EQ(await(client.reportInstall({}, "staging", std::nullopt)), InstallReport::landedWith(std::nullopt, std::nullopt));
    // Without a build number the key is absent, not sent as null.
    EXPECT_FALSE(f.server.requests().last().json().object().contains("app_build"));
    // Valid JSON that is not an object still counts as landed, only without details.
    f.server.enqueue("POST", "/app/installs", HttpReply::json(200, "[1]"));
    EXPECT_EQ(await(client.reportInstall({}, "staging", std::nullopt)), InstallReport::landedWith(std::nullopt, std::nullopt));
    // 201 is a success in HTTP, yet the client treats it like the 500.
    for (int status : {201, 500}) {
        f.server.enqueue("POST", "/app/installs", HttpReply::json(status, "{}"));
        EXPECT_EQ(await(client.reportInstall({}, "staging", std::nullopt)), InstallReport::notLanded()) << status;
    }
    // Nothing listens on a closed port, so this request ends without any HTTP status.
    AttributionClient unreachable(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort())),
                                  &f.session, f.tokens, f.clock);
    EXPECT_EQ(await(unreachable.reportInstall({}, "staging", std::nullopt)), InstallReport::notLanded());
}

TEST(AttributionClient, ClaimsTokensForTheAccount) {
    ControlPlaneFixture f;
    f.server.enqueue("POST", "/api/v1/attribution/claim", HttpReply::json(200, "{}"));
    // Replies are used in the order they were queued, so the first claim succeeds and the second
    // meets the 409.
    f.server.enqueue("POST", "/api/v1/attribution/claim", HttpReply::json(409, "{}"));
    AttributionClient client(QUrl(f.server.baseUrl()), &f.session, f.tokens, f.clock);
    EXPECT_TRUE(await(client.claim({"aaaaaaaa", "bbbbbbbb"}, "production")));
    EXPECT_FALSE(await(client.claim({"aaaaaaaa"}, "production")));
    EXPECT_EQ(f.server.requests()[0].header("authorization"), "Bearer token-1");
    EXPECT_EQ(f.server.requests()[0].json().object(),
              (QJsonObject{{"tokens", QJsonArray{"aaaaaaaa", "bbbbbbbb"}}, {"project", "production"}}));
    // The failed claim is recorded once, and the successful one leaves no entry.
    EXPECT_EQ(f.errors.summaries(), QStringList{"POST /api/v1/attribution/claim \u2192 409"});
}

TEST(LifecycleFactsClient, EncodesAndSendsFacts) {
    using Client = LifecycleFactsClient;
    EXPECT_EQ(Client::encode(Client::Fact::permissionGranted(Client::Permission::fullAccess)),
              (QMap<QString, QString>{{"fact", "permission_granted"}, {"detail", "full_access"}}));
    EXPECT_EQ(Client::encode(Client::Fact::stepSkipped(Client::Step::nameLearning)),
              (QMap<QString, QString>{{"fact", "step_skipped"}, {"detail", "name_learning"}}));
    // A fact without a detail has no such key at all, not an empty one.
    EXPECT_EQ(Client::encode(Client::Fact::setupStarted()), (QMap<QString, QString>{{"fact", "setup_started"}}));
    // Names are matched with their case, so a capital M is enough to be refused.
    EXPECT_EQ(fromString<Client::Permission>(u"Microphone"), std::nullopt);

    ControlPlaneFixture f;
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(200, "{}"); });
    Client client(f.transport);
    EXPECT_TRUE(await(client.send(Client::Fact::onboardingCompleted())));
    // The platform is set through a static call and not on this client, so it is cleared again
    // below to keep it out of later tests. The first request went out before it was set and so has
    // no platform field.
    ClientPlatform::setValue(QStringLiteral("linux"));
    EXPECT_TRUE(await(client.send(Client::Fact::permissionDenied(Client::Permission::microphone))));
    ClientPlatform::setValue(std::nullopt);
    const auto r = f.server.requests();
    EXPECT_EQ(r[0].path, "/api/v1/lifecycle/facts");
    EXPECT_EQ(r[0].json().object(), (QJsonObject{{"fact", "onboarding_completed"}}));
    EXPECT_EQ(r[1].json().object(), (QJsonObject{{"fact", "permission_denied"}, {"detail", "microphone"}, {"platform", "linux"}}));
    // The platform travels twice, in the body and in a header.
    EXPECT_EQ(r[1].header("x-client-platform"), "linux");

    // Replaces the handler that answered 200, so the next fact meets a 500, which gives false and
    // one recorded error.
    f.server.setHandler([](const HttpRequest&) { return HttpReply::json(500, "{}"); });
    EXPECT_FALSE(await(client.send(Client::Fact::setupStarted())));
    EXPECT_EQ(f.errors.summaries(), QStringList{"POST /api/v1/lifecycle/facts \u2192 500"});
}

TEST(DeletionFeedback, SendsADetailOnlyWhereTheSurveyAsksForOne) {
    // The optional body is dereferenced here, so each case below must produce one.
    auto body = [](std::optional<DeletionReason> reason, const QString& detail) {
        return QJsonDocument::fromJson(*DeletionFeedback{reason, detail, "linux"}.jsonBody()).object();
    };
    // The typed text is dropped because this reason asks for no detail. The next cases drop a
    // detail of white space alone, and leave only the platform when no reason was chosen.
    EXPECT_EQ(body(DeletionReason::notUsing, "typed"), (QJsonObject{{"reason", "not_using"}, {"platform", "linux"}}));
    EXPECT_EQ(body(DeletionReason::other, " \n "), (QJsonObject{{"reason", "other"}, {"platform", "linux"}}));
    EXPECT_EQ(body(std::nullopt, "x"), (QJsonObject{{"platform", "linux"}}));
    // 1502 characters with the two spaces. The result is 1000 letters and not a space with 999,
    // which shows that trimming comes before the cut.
    const QString long1500 = QString(" ") + QString(1500, u'e') + " ";
    EXPECT_EQ(body(DeletionReason::notExpected, long1500)["detail"].toString(), QString(1000, u'e'));
    // Characters as people count them: a letter with its combining accent is one.
    QString accented;
    // Each step adds one visible character made of two UTF-16 units. The 1200 are cut to 1000, and
    // size counts units, hence 1000 × 2 = 2000.
    for (int i = 0; i < 1200; ++i) accented += QStringLiteral("e\u0301");
    EXPECT_EQ(body(DeletionReason::other, accented)["detail"].toString().size(), 2000);
}

TEST(DeletionReason, OffersEveryReasonOnceWithOtherLast) {
    EXPECT_EQ(label(DeletionReason::notUsing), "I don\u2019t use it enough");
    EXPECT_EQ(detailPrompt(DeletionReason::other), "Tell us more");
    EXPECT_EQ(detailPrompt(DeletionReason::tooExpensive), std::nullopt);
    // Parsing wants the exact stored form, in lower case with underscores, so capitals or a space
    // give nothing.
    EXPECT_EQ(fromString<DeletionReason>(u"Not_Using"), std::nullopt);
    EXPECT_EQ(fromString<DeletionReason>(u"not using"), std::nullopt);
    EXPECT_EQ(fromString<DeletionReason>(u"switching_app"), DeletionReason::switchingApp);
    // Checks each of 20 calls for six reasons, none repeated or lost, with other at the end. The
    // order of those before it is left open.
    for (int i = 0; i < 20; ++i) {
        const auto offered = DeletionReasons::offered();
        ASSERT_EQ(offered.size(), 6);
        EXPECT_EQ(offered.last(), DeletionReason::other);
        for (DeletionReason r : DeletionReasons::allCases) EXPECT_EQ(offered.count(r), 1);
    }
}

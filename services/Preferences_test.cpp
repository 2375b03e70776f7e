/*
 * Checks that a user's stored configuration survives decoding, typed edits and writing back
 * without losing entries or precision. Literal JSON is decoded into a Preferences value, the typed
 * views read and change its config map, and preferencesSaveBody turns that map into the bytes
 * compared here. The last test takes the same path through the client against the fixture's
 * scripted server: fetch, edit, save.
 */
#include "services/PreferencesClient.h"

#include "services/testsupport/ServiceTestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::services;
using namespace orvelle::testing;

namespace {

// A failed decode is recorded as a test failure without stopping the test, and the caller gets an
// empty Preferences to carry on with.
Preferences document(const QByteArray& json) {
    auto p = json::decodeValue<Preferences>(json);
    EXPECT_TRUE(p.has_value()) << json.constData();
    return p.value_or(Preferences{});
}

// The argument is spliced in as raw text, so it has to be one complete JSON value; the closing
// brace is added here.
Preferences withConfig(const QByteArray& config) { return document(R"({"user_id":"u","config":)" + config + "}"); }

}  // namespace

TEST(JSONValue, ReadsAndWritesEveryKindWithoutLoss) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through double would give
    // ...992 and fail the comparison below.
    const QByteArray config = R"({"a":[1,"a",null,{"b":true}],"big":9007199254740993,"f":2.5,"i":2.0,"e":1e300})";
    const Preferences p = withConfig(config);
    const auto& a = p.config.at("a");
    ASSERT_EQ(a.kind(), JSONValue::Kind::array);
    EXPECT_EQ(a.arrayValue()->at(3).objectValue()->at("b"), JSONValue::boolean(true));
    EXPECT_EQ(a.arrayValue()->at(2).kind(), JSONValue::Kind::null);
    // The values are kept but not their spelling or order: 2.0 comes back as 2, 1e300 as 1e+300,
    // and "e" moves ahead of "f" and "i".
    EXPECT_EQ(preferencesSaveBody(p.config),
              R"({"config":{"a":[1,"a",null,{"b":true}],"big":9007199254740993,"e":1e+300,"f":2.5,"i":2}})");
}

TEST(JSONValue, NumbersCompareAsNumbersAndIntegralDoublesAreWrittenAsIntegers) {
    EXPECT_EQ(JSONValue::integer(2), JSONValue::number(2.0));
    EXPECT_NE(JSONValue::number(std::nan("")), JSONValue::number(std::nan("")));
    EXPECT_NE(JSONValue::integer(1), JSONValue::boolean(true));
    EXPECT_EQ(JSONValue::number(3.0).toJson(), QJsonValue(3));
    // The -1 is what toInteger gives for a value with no integer reading, so a 0 shows that
    // negative zero was read as an integer.
    EXPECT_EQ(JSONValue::number(-0.0).toJson().toInteger(-1), 0);
    EXPECT_EQ(JSONValue::number(3.5).toJson(), QJsonValue(3.5));
    // A number reads as a boolean when it is 1, but 0.5 has no boolean reading and gives nullopt
    // rather than a rounded answer.
    EXPECT_EQ(JSONValue::number(1).boolValue(), true);
    EXPECT_EQ(JSONValue::number(0.5).boolValue(), std::nullopt);
}

TEST(Preferences, DocumentKeysAreOptional) {
    const Preferences empty = document("{}");
    EXPECT_TRUE(empty.userID.isEmpty());
    EXPECT_TRUE(empty.config.empty());
    // A missing key is accepted, but a key holding the wrong type fails the whole document.
    EXPECT_FALSE(json::decodeValue<Preferences>(R"({"user_id":5})").has_value());
}

TEST(Preferences, ToneView) {
    using Tone = Preferences::StoredTone;
    // With only a name stored, the origin reads as "preset" and the default flag as false.
    EXPECT_EQ(withConfig(R"({"tone":{"name":"Formal"}})").tone(), (Tone{"Formal", "preset", false}));
    EXPECT_EQ(withConfig(R"({"tone":{"name":"Mine","origin":"learned","default":1}})").tone(), (Tone{"Mine", "learned", true}));
    // Neither 2 nor "yes" is a boolean, so the flag falls back to false while the tone itself is
    // still returned.
    EXPECT_EQ(withConfig(R"({"tone":{"name":"A","default":2}})").tone()->isDefault, false);
    EXPECT_EQ(withConfig(R"({"tone":{"name":"A","default":"yes"}})").tone()->isDefault, false);
    EXPECT_EQ(withConfig(R"({"tone":{"name":"A","default":true}})").tone()->isDefault, true);
    // The name is what makes a tone: without it, or with something other than an object, there is
    // none.
    EXPECT_EQ(withConfig(R"({"tone":{"origin":"preset"}})").tone(), std::nullopt);
    EXPECT_EQ(withConfig(R"({"tone":"Formal"})").tone(), std::nullopt);

    Preferences p = withConfig(R"({"tone":{"name":"Casual","origin":"preset","default":true}})");
    p.setTone("Casual", "preset");
    // Leaving out the third argument removes the stored "default" key instead of writing false, so
    // just name and origin remain.
    EXPECT_EQ(p.config.at("tone").objectValue()->size(), 2u);
    EXPECT_EQ(p.tone(), (Tone{"Casual", "preset", false}));
}

TEST(Preferences, LanguageSettingsView) {
    using S = Preferences::LanguageSettings;
    // An empty language list means no settings at all, whatever the translation keys hold. A list
    // without a single string, as on the next line, counts as empty too.
    EXPECT_EQ(withConfig(R"({"languages":[],"translate_to":"de","translate_on":true})").languageSettings(), std::nullopt);
    EXPECT_EQ(withConfig(R"({"languages":[1,2]})").languageSettings(), std::nullopt);
    const auto read = withConfig(R"({"languages":["de",3,"fr"],"language_styles":{"de":"formal","fr":4}})").languageSettings();
    ASSERT_TRUE(read.has_value());
    // The 3 in the list and the style 4 are skipped one by one, leaving their neighbours in place;
    // the missing translation keys read as {"en"}, "en" and false.
    EXPECT_EQ(*read, (S{{"de", "fr"}, {{"de", "formal"}}, {"en"}, "en", false}));
    const auto targets = withConfig(R"({"languages":["en"],"translate_targets":["es","it"],"translate_on":1})").languageSettings();
    // With no "translate_to" stored, the first entry of "translate_targets" takes its place.
    EXPECT_EQ(targets->translateTo, "es");
    EXPECT_TRUE(targets->translateOn);
    EXPECT_FALSE(withConfig(R"({"languages":["en"],"translate_on":"true"})").languageSettings()->translateOn);

    Preferences p = withConfig(R"({"languages":["en"],"language":"en-GB","tone":{"name":"T"},"other":1})");
    p.setLanguageSettings(std::nullopt);
    // Clearing the block removes "languages" and leaves the three keys outside it: "language",
    // "tone" and "other".
    EXPECT_EQ(p.config.size(), 3u);
    p.setLanguageSettings(S{{"de"}, {}, {}, "fr", true});
    // The empty target list passed in reads back as {"en"}, so a written block need not compare
    // equal to its source.
    EXPECT_EQ(p.languageSettings(), (S{{"de"}, {}, {"en"}, "fr", true}));
    // Writing a block with no languages has the same effect as writing nullopt; the separate
    // "language" key stays.
    p.setLanguageSettings(S{{}, {}, {"en"}, "en", false});
    EXPECT_EQ(p.languageSettings(), std::nullopt);
    EXPECT_EQ(p.language(), "en-GB");
}

// Values stored in a form this program would write differently (1 for true) or cannot show survive a
// write of the block that changes something else.
TEST(Preferences, WritingTheLanguageBlockRewritesOnlyEntriesThatReadDifferently) {
    Preferences p = withConfig(R"({"languages":["en-US"],"language_styles":{"en-US":"neutral"},"translate_on":1,)"
                               R"("translate_to":"en","x":{"y":null}})");
    auto block = *p.languageSettings();
    block.translateTo = "de";
    p.setLanguageSettings(block);
    // The changed "translate_to" is written, and "translate_targets", absent before, now appears
    // as ["en"]. The 1 in "translate_on" still reads as true and so is not turned into a literal
    // true.
    EXPECT_EQ(preferencesSaveBody(p.config),
              R"({"config":{"language_styles":{"en-US":"neutral"},"languages":["en-US"],"translate_on":1,)"
              R"("translate_targets":["en"],"translate_to":"de","x":{"y":null}}})");
}

TEST(Preferences, PolishAndLanguageViews) {
    EXPECT_EQ(withConfig(R"({"polish":0})").polish(), false);
    EXPECT_EQ(withConfig(R"({"polish":1})").polish(), true);
    EXPECT_EQ(withConfig(R"({"polish":0.5})").polish(), std::nullopt);
    EXPECT_EQ(withConfig(R"({"polish":"yes"})").polish(), std::nullopt);
    Preferences p;
    p.setPolish(false);
    p.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(p.polish(), false);
    EXPECT_EQ(p.language(), "de");
    // nullopt removes the key rather than storing null, which is why the map ends up empty.
    p.setPolish(std::nullopt);
    p.setLanguage(std::nullopt);
    EXPECT_TRUE(p.config.empty());
}

TEST(Preferences, SaveBodyListsKeysInOrderAtEveryDepth) {
    // Both levels are filled out of alphabetical order on purpose, so the sorted body below cannot
    // come from insertion order.
    JSONObject config{{"b", JSONValue::integer(1)},
                      {"a", JSONValue::object({{"d", JSONValue::integer(1)}, {"c", JSONValue::integer(2)}})}};
    EXPECT_EQ(preferencesSaveBody(config), R"({"config":{"a":{"c":2,"d":1},"b":1}})");
}

TEST(PreferencesClient, FetchesAndReplacesTheConfiguration) {
    ControlPlaneFixture f;
    // The queued reply serves the GET, and the handler below answers the PUT. The number lies
    // above 2^53, so it also shows that the round trip keeps integers exact.
    f.server.enqueue("GET", "/api/v1/preferences", HttpReply::json(200, R"({"user_id":"u1","config":{"big":12345678901234567}})"));
    f.server.setHandler([](const HttpRequest& r) {
        // mid(1) drops the request's opening brace, so {"config":...} returns as
        // {"user_id":"u1","config":...}: an echo of what was saved, with the user added.
        return HttpReply::json(200, R"({"user_id":"u1",)" + r.body.mid(1));
    });
    PreferencesClient client(f.transport);
    auto fetched = await(client.fetch());
    ASSERT_TRUE(fetched.has_value());
    Preferences p = *fetched;
    p.setTone("Casual", "preset");
    auto saved = await(client.save(p.config));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, p);
    const auto put = f.server.requests().last();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.header("content-type"), "application/json");
    EXPECT_EQ(put.body, R"({"config":{"big":12345678901234567,"tone":{"name":"Casual","origin":"preset"}}})");

    // The status is 200 and the JSON is valid, but a list is no configuration, so the fetch
    // reports a malformed response.
    f.server.enqueue("GET", "/api/v1/preferences", HttpReply::json(200, R"({"config":[1]})"));
    EXPECT_EQ(await(client.fetch()).error(), ControlPlaneFailure::malformedResponse());
}

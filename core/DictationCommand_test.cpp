/*
 * Checks command identifiers, the exact JSON of intents, and decoding of good and bad input.
 * Intents go through encoded() and decode() and must come back equal, while hand-written JSON pins
 * the format independently of the encoder. One direct call to intentFromJson() covers the error
 * text, which the decode result does not carry.
 */
#include "core/DictationCommand.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orvelle;
using C = DictationCommand;

namespace {
// The 125 milliseconds are 0.125 s, an eighth, which a double holds exactly, so the time survives
// the trip through JSON seconds without rounding.
const QDateTime issued = QDateTime::fromMSecsSinceEpoch(1'700'000'000'125, Qt::UTC);
}

TEST(CommandID, AnyTextIsAnIdentifier) {
    EXPECT_EQ(CommandID::fixGrammar().rawValue, "fix-grammar");
    EXPECT_EQ(CommandID::makeFormal().rawValue, "make-formal");
    EXPECT_EQ(CommandID::makeShorter().rawValue, "make-shorter");
    EXPECT_EQ(CommandID::translate().rawValue, "translate");
    EXPECT_EQ(CommandID(""), CommandID(""));
    EXPECT_EQ(CommandID("translate"), CommandID::translate());
    // Identifiers are case-sensitive: a capital letter makes a different command.
    EXPECT_NE(CommandID("Translate"), CommandID::translate());
}

TEST(DictationCommand, RoundTripsEveryIntent) {
    // Tone appears both absent and set, and one selection is empty, so the round trip also shows
    // that an empty selection is kept as a value.
    const C::Intent intents[] = {C::Start{}, C::Start{QString("formal")}, C::Rewrite{std::nullopt, "sel"},
                                 C::Rewrite{QString("casual"), ""}, C::Stop{}, C::Cancel{}};
    for (const auto& intent : intents) {
        const C command("req-1", issued, intent);
        EXPECT_EQ(command.version, 1);
        const auto data = command.encoded();
        // Stops the test here on failure, because the next line dereferences data.
        ASSERT_TRUE(data.has_value());
        // Comparing the expected with a plain command holds only if decoding succeeded and the
        // values match; the JSON is printed otherwise.
        EXPECT_EQ(C::decode(*data), command) << data->toStdString();
    }
}

TEST(DictationCommand, IntentJsonShape) {
    auto json = [](const C::Intent& i) { return QJsonDocument(C::intentToJson(i)).toJson(QJsonDocument::Compact); };
    EXPECT_EQ(json(C::Start{}), R"({"start":{}})");
    EXPECT_EQ(json(C::Start{QString("t")}), R"({"start":{"tone":"t"}})");
    EXPECT_EQ(json(C::Rewrite{std::nullopt, "s"}), R"({"rewrite":{"selection":"s"}})");
    EXPECT_EQ(json(C::Stop{}), R"({"stop":{}})");
    EXPECT_EQ(json(C::Cancel{}), R"({"cancel":{}})");
}

TEST(DictationCommand, DecodeFailures) {
    using E = SnapshotDecodeError;
    // Versions 2 and 0 are reported as unsupported although other fields are missing, so the
    // version is judged before the rest, and a missing version is malformed. In the accepted cases
    // a null tone reads as absent, the extra key "other" is ignored, and 1.5 seconds becomes 1500
    // ms.
    struct Case {
        const char* data;
        std::expected<C, E> expected;
    } cases[] = {
        {R"({"version":2})", std::unexpected(E::unsupportedVersion(2, 1))},
        {R"({"version":0,"requestID":"r"})", std::unexpected(E::unsupportedVersion(0, 1))},
        {R"({"requestID":"r","issuedAt":1,"intent":{"stop":{}}})", std::unexpected(E::malformed())},
        {"not json", std::unexpected(E::malformed())},
        {R"({"version":1,"requestID":"r","issuedAt":1,"intent":{"stop":{},"cancel":{}}})", std::unexpected(E::malformed())},
        {R"({"version":1,"requestID":"r","issuedAt":1,"intent":{}})", std::unexpected(E::malformed())},
        {R"({"version":1,"requestID":"r","issuedAt":1,"intent":{"rewrite":{"tone":"x"}}})", std::unexpected(E::malformed())},
        {R"({"version":1,"requestID":"r","issuedAt":1,"intent":{"start":{"tone":5}}})", std::unexpected(E::malformed())},
        {R"({"version":1,"requestID":"r","issuedAt":1.5,"intent":{"start":{"tone":null},"other":1}})",
         C("r", QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC), C::Start{})},
        {R"({"version":1,"requestID":"r","issuedAt":1700000000.125,"intent":{"rewrite":{"selection":"abc"}}})",
         C("r", issued, C::Rewrite{std::nullopt, "abc"})},
    };
    for (const auto& c : cases) EXPECT_EQ(C::decode(c.data), c.expected) << c.data;

    QString error;
    // Two known keys make the count 2, which is the path that fills in the message.
    EXPECT_FALSE(C::intentFromJson(QJsonObject{{"stop", QJsonObject()}, {"start", QJsonObject()}}, &error));
    EXPECT_EQ(error, "Invalid number of keys found, expected one.");
}

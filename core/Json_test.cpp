/*
 * Checks that the JSON readers refuse a value of the wrong type instead of converting it. Scalars
 * and dates are parsed from real JSON text, so number forms such as 1e2 go through Qt's parser
 * first.
 */
#include "core/Json.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orvelle;

namespace {
// Wraps the text in an object so that a bare scalar can be parsed; text that is not valid JSON
// comes back as an undefined value.
QJsonValue field(const char* json) {
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}").object().value("v");
}
}  // namespace

// Each text is given to all three readers, and nullopt marks a refusal. 1e2 is the whole number
// 100, whereas 1.5 and 1e300 are numbers with no 64-bit integer form.
TEST(Json, StrictScalars) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> integer;
        std::optional<bool> boolean;
        std::optional<QString> string;
    } cases[] = {
        {"1", 1, std::nullopt, std::nullopt},
        {"-42", -42, std::nullopt, std::nullopt},
        {"9007199254740993", 9007199254740993LL, std::nullopt, std::nullopt},  // above 2^53, exact
        {"1e2", 100, std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt, std::nullopt},
        {"\"1\"", std::nullopt, std::nullopt, QString("1")},
        {"true", std::nullopt, true, std::nullopt},
        {"0", 0, std::nullopt, std::nullopt},  // 0 is no Boolean
        {"null", std::nullopt, std::nullopt, std::nullopt},
        {"1e300", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QJsonValue v = field(c.json);
        EXPECT_EQ(json::integer(v), c.integer) << c.json;
        EXPECT_EQ(json::boolean(v), c.boolean) << c.json;
        EXPECT_EQ(json::string(v), c.string) << c.json;
    }
}

TEST(Json, DatesAsSecondsSince1970) {
    EXPECT_EQ(json::secondsSince1970(field("1700000000.25")), QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC));
    EXPECT_EQ(json::secondsSince1970(field("0")), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(json::secondsSince1970(field("\"1700000000\"")), std::nullopt);
    const QDateTime d = QDateTime::fromMSecsSinceEpoch(1700000000125, Qt::UTC);
    // Survives the round trip because 1700000000125 ms is written as 1700000000.125 and rounded
    // back to whole milliseconds.
    EXPECT_EQ(json::secondsSince1970(json::fromSecondsSince1970(d)), d);
}

TEST(Json, OptionalFieldsTreatNullAsAbsentButRefuseWrongTypes) {
    const QJsonObject o = QJsonDocument::fromJson(R"({"a":null,"b":"x","c":3})").object();
    // Starts with a value to show that a null field clears what was there before.
    std::optional<QString> out = QString("stale");
    EXPECT_TRUE(json::optionalField(o, "a", out, json::string));
    EXPECT_FALSE(out.has_value());
    EXPECT_TRUE(json::optionalField(o, "missing", out, json::string));
    EXPECT_TRUE(json::optionalField(o, "b", out, json::string));
    EXPECT_EQ(out, QString("x"));
    // The failed read also empties `out`, so only the return value tells a wrong type from an
    // absent key.
    EXPECT_FALSE(json::optionalField(o, "c", out, json::string));
}

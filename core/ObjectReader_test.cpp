/*
 * Runs the reader over small JSON texts and checks both the value returned and whether the read as
 * a whole counts as failed. One test covers the type rules field by field, the other the lasting
 * effect of a first failure.
 */
#include "core/ObjectReader.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using orvelle::json::ObjectReader;

namespace {

// Text that does not parse gives an empty object, so a typo in a test text shows up as a missing
// key.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

// Each field read of a strict reader: which JSON texts it takes, which it refuses.
TEST(ObjectReader, TypesAreStrict) {
    // Rows that must succeed mostly check the value inside `read`; rows that must fail ignore the
    // returned value, since only ok() matters there.
    struct Case {
        const char* json;
        std::function<void(ObjectReader&)> read;
        bool ok;
    };
    const Case cases[] = {
        {R"({"k":"text"})", [](ObjectReader& r) { EXPECT_EQ(r.string("k"), "text"); }, true},
        {R"({"k":1})", [](ObjectReader& r) { r.string("k"); }, false},
        {R"({"k":null})", [](ObjectReader& r) { r.string("k"); }, false},
        {R"({})", [](ObjectReader& r) { r.string("k"); }, false},
        {R"({"k":null})", [](ObjectReader& r) { EXPECT_EQ(r.optString("k"), std::nullopt); }, true},
        {R"({"k":true})", [](ObjectReader& r) { r.optString("k"); }, false},
        {R"({"k":42})", [](ObjectReader& r) { EXPECT_EQ(r.integer("k"), 42); }, true},
        {R"({"k":4.5})", [](ObjectReader& r) { r.integer("k"); }, false},
        {R"({"k":"42"})", [](ObjectReader& r) { r.integer("k"); }, false},
        {R"({"k":4.5})", [](ObjectReader& r) { EXPECT_EQ(r.number("k"), 4.5); }, true},
        {R"({"k":"4.5"})", [](ObjectReader& r) { r.number("k"); }, false},
        {R"({"k":false})", [](ObjectReader& r) { EXPECT_FALSE(r.boolean("k")); }, true},
        {R"({"k":0})", [](ObjectReader& r) { r.boolean("k"); }, false},
        {R"({"k":["a","b"]})", [](ObjectReader& r) { EXPECT_EQ(r.stringArray("k"), QStringList({"a", "b"})); }, true},
        {R"({"k":["a",1]})", [](ObjectReader& r) { r.stringArray("k"); }, false},
        {R"({"k":{}})", [](ObjectReader& r) { r.array("k"); }, false},
        {R"({"k":{"x":1}, "unknown":[]})", [](ObjectReader& r) { EXPECT_EQ(r.object("k").size(), 1); }, true},
    };
    for (const Case& c : cases) {
        // A new reader for each row, because a failure is never reset.
        ObjectReader reader(object(c.json));
        c.read(reader);
        EXPECT_EQ(reader.ok(), c.ok) << c.json;
    }
}

TEST(ObjectReader, TheFirstFailureSticks) {
    ObjectReader reader(object(R"({"a":1,"b":"x"})"));
    reader.string("a");
    // Reading goes on after a failure and still returns real values; only ok() stays false.
    EXPECT_EQ(reader.string("b"), "x");
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.error(), R"(key "a" is not a string)");
    // This is a second failure of another kind, yet the first message must remain.
    reader.integer("missing");
    EXPECT_EQ(reader.error(), R"(key "a" is not a string)");
}

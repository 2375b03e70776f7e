/*
 * Checks how history records turn into JSON and back, and which file names HistoryLocation gives.
 * Two helpers decode a single record from JSON text, so a test can alter one key at a time; the
 * list tests go through encodeHistory and decodeHistory instead. The expected texts pin the stored
 * key names, value forms and file names.
 */
#include "storage/HistoryLocation.h"
#include "storage/HistoryRecord.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orvelle::storage;

namespace {
// The array wrapper lets at(0) hand over the QJsonValue that fromJson takes. Malformed text yields
// an undefined value instead of a parse error, so a typo in a test's JSON can pass for a refused
// record.
std::optional<HistoryRecord> decodeOne(const char* json) {
    return HistoryRecord::fromJson(QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0));
}
// Left without its closing brace: withExtra appends the extra keys and then the brace, so extra
// text has to start with a comma.
const char* kBase = R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","timestamp":0,"response":"hi")";
std::optional<HistoryRecord> withExtra(const QString& extra) {
    const QByteArray json = QByteArray(kBase) + extra.toUtf8() + "}";
    return HistoryRecord::fromJson(QJsonDocument::fromJson("[" + json + "]").array().at(0));
}
}  // namespace

TEST(HistoryRecord, JsonRoundTripAndKeys) {
    HistoryRecord dictation(QUuid::createUuid(), "user-42", 60.5, std::nullopt, "hello", HistoryRecord::Kind::dictation,
                            std::nullopt, std::nullopt, std::nullopt);
    QJsonObject o = dictation.toJson();
    // QJsonObject lists its keys in sorted order, not in the order of writing. The plain dictation
    // kind and the empty optionals have no key at all.
    EXPECT_EQ(o.keys(), (QStringList{"id", "response", "timestamp", "user_id"}));
    EXPECT_EQ(o.value("id").toString(), uuidText(dictation.id));
    EXPECT_EQ(o.value("id").toString(), o.value("id").toString().toUpper());
    EXPECT_EQ(*HistoryRecord::fromJson(o), dictation);

    HistoryRecord full(QUuid::createUuid(), "u", 1234.125, "Mail", "Bonjour", HistoryRecord::Kind::optimised,
                       orvelle::LanguageTag("fr"), "Hello", orvelle::LanguageTag("en"));
    o = full.toJson();
    EXPECT_EQ(o.value("kind").toString(), "optimised");
    EXPECT_EQ(o.value("translated_to").toString(), "fr");
    EXPECT_EQ(*HistoryRecord::fromJson(o), full);
    auto list = decodeHistory(*encodeHistory({dictation, full}));
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<HistoryRecord>{dictation, full}));
    EXPECT_FALSE(encodeHistory({full})->contains('\n'));
}

TEST(HistoryRecord, KindIsLenient) {
    // A wrong letter case, an empty text, null, a number and a missing key each decode as
    // dictation instead of failing the record.
    for (const char* kind : {R"(,"kind":"Optimised")", R"(,"kind":"")", R"(,"kind":null)", R"(,"kind":1)", ""}) {
        auto r = withExtra(kind);
        ASSERT_TRUE(r) << kind;
        EXPECT_EQ(r->kind, HistoryRecord::Kind::dictation) << kind;
    }
    EXPECT_EQ(withExtra(R"(,"kind":"optimised")")->kind, HistoryRecord::Kind::optimised);
    EXPECT_EQ(historyKindFromString("optimised"), HistoryRecord::Kind::optimised);
    // The text parser itself is exact; the fallback to dictation belongs to fromJson.
    EXPECT_EQ(historyKindFromString("Dictation"), std::nullopt);
}

TEST(HistoryRecord, StrictOnEveryOtherKey) {
    EXPECT_FALSE(decodeOne(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","response":"x"})"));
    EXPECT_FALSE(decodeOne(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","timestamp":1})"));
    EXPECT_FALSE(decodeOne(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":5,"timestamp":1,"response":"x"})"));
    EXPECT_FALSE(decodeOne(R"({"id":"not-a-uuid","user_id":"u","timestamp":1,"response":"x"})"));
    EXPECT_FALSE(decodeOne(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","timestamp":"1","response":"x"})"));
    EXPECT_FALSE(withExtra(R"(,"application":3)"));
    EXPECT_FALSE(withExtra(R"(,"language":true)"));
    // For an optional key null means absent, while a wrong type, as above, refuses the record.
    // Unknown keys are ignored.
    auto r = withExtra(R"(,"application":null,"unknown":[1])");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->application, std::nullopt);
    EXPECT_EQ(r->translatedTo, std::nullopt);
    EXPECT_EQ(r->original, std::nullopt);
    EXPECT_EQ(r->language, std::nullopt);
    EXPECT_EQ(r->timestamp, 0.0);
    EXPECT_EQ(withExtra("")->id, QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301")));

    const QByteArray good = R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","timestamp":60.5,"response":"x"}])";
    auto list = decodeHistory(good);
    ASSERT_TRUE(list);
    // 60.5 + 978307200 = 978307260.5, which a double holds exactly, so plain equality is enough.
    EXPECT_EQ(toUnixSeconds(list->at(0).timestamp), 978307260.5);
    // One bad element fails the whole list, so no record is dropped silently.
    EXPECT_FALSE(decodeHistory(R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","timestamp":1,"response":"x"},{}])"));
    EXPECT_FALSE(decodeHistory("{}"));
    EXPECT_EQ(decodeHistory("[]")->size(), 0u);
}

TEST(HistoryRecord, EqualityIsFieldWise) {
    HistoryRecord a(QUuid::createUuid(), "u", 1, "Mail", "x", HistoryRecord::Kind::dictation, std::nullopt,
                    std::nullopt, std::nullopt);
    HistoryRecord b = a;
    b.application = "Notes";
    EXPECT_NE(a, b);
    b = a;
    b.response = "y";
    EXPECT_NE(a, b);
    EXPECT_EQ(a, HistoryRecord(a));
}

TEST(HistoryLocation, FileNames) {
    EXPECT_EQ(HistoryLocation::fileName("abc"), "history-ba7816bf8f01cfea.sealed");
    EXPECT_EQ(HistoryLocation::fileName(""), "history-e3b0c44298fc1c14.sealed");
    EXPECT_EQ(HistoryLocation::fileName("user-42"), "history-6d894aa3ee802549.sealed");
    EXPECT_EQ(HistoryLocation::fileName("abc").size(), 31);
    EXPECT_EQ(HistoryLocation::fileURL("abc", "/data/h"), "/data/h/history-ba7816bf8f01cfea.sealed");
    const QString nfc = QString::fromUtf8("jos\u00e9"), nfd = QString::fromUtf8("jose\u0301");
    // The same visible name, spelled with one accented code point or with a letter plus a
    // combining accent, gives two file names: the id is not normalised here.
    EXPECT_NE(HistoryLocation::fileName(nfc), HistoryLocation::fileName(nfd));
    EXPECT_EQ(HistoryLocation::legacyFileName(), "history.sealed");
}

TEST(HistoryRecord, EncodingEscapesEveryText) {
    // The NUL is appended as a QChar because fromUtf8 stops at the first zero byte of a C string.
    const QString tricky = QString::fromUtf8("quote \" backslash \\ slash / tab \t line\nbreak \x01 nul ") + QChar(0) +
                           QString::fromUtf8(" emoji \U0001F469\u200D\U0001F4BB caf\u00e9 \u2028");
    HistoryRecord r(QUuid::createUuid(), tricky, 1e-7, tricky, tricky, HistoryRecord::Kind::optimised,
                    orvelle::LanguageTag(tricky), tricky, orvelle::LanguageTag("pt-BR"));
    const QByteArray json = *encodeHistory({r});
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(doc.array().at(0).toObject().value("response").toString(), tricky);
    EXPECT_EQ(*decodeHistory(json), std::vector<HistoryRecord>{r});
    HistoryRecord huge = r;
    huge.timestamp = 1e300;
    EXPECT_EQ(decodeHistory(*encodeHistory({huge}))->at(0).timestamp, 1e300);
    // JSON has no form for NaN, so the encoding is refused, whereas the finite 1e300 above
    // survives.
    huge.timestamp = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(encodeHistory({huge}));
    EXPECT_EQ(*encodeHistory({}), QByteArray("[]"));
    EXPECT_TRUE(json.contains(uuidText(r.id).toLatin1()));

    HistoryRecord lone = r;
    // The x keeps the two surrogates from forming a valid pair. Each lone one comes back as
    // U+FFFD, so such a record does not equal itself after a round trip.
    lone.response = QString(QChar(0xD800)) + "x" + QChar(0xDC00);
    EXPECT_EQ(decodeHistory(*encodeHistory({lone}))->at(0).response, QString(QChar(0xFFFD)) + "x" + QChar(0xFFFD));
}

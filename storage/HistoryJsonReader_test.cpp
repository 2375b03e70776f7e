/*
 * Checks the direct history reader against two references: the records that were encoded, and a
 * decoding of the same text through Qt's JSON parser. The first test covers the round trip of
 * varied records, the second feeds randomly damaged texts to both decoders and then pins down
 * forms that the reader must decline.
 */
#include "storage/HistoryJsonReader.h"

#include "storage/testsupport/HistoryFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <random>

using namespace orvelle::storage;

namespace {

// The general decoding, through Qt's JSON parser.
std::optional<std::vector<HistoryRecord>> general(const QByteArray& json) {
    // One bad element rejects the whole array, as in the direct reader, so the two results can be
    // compared as they are.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    std::vector<HistoryRecord> out;
    for (const QJsonValue& v : doc.array()) {
        auto r = HistoryRecord::fromJson(v);
        if (!r) return std::nullopt;
        out.push_back(*r);
    }
    return out;
}

}  // namespace

TEST(HistoryJsonReader, ReadsWhatTheWriterWrites) {
    std::vector<HistoryRecord> records;
    for (int i = 0; i < 20; ++i) {
        // The text mixes quotes, slashes, control characters and characters beyond ASCII, and the
        // times are negative fractions: -5, -4.999 and so on. Application names repeat and change
        // between records, which exercises both reuse and replacement of a remembered string.
        auto r = testsupport::makeRecord("user \"q\" \\ /", 1e-3 * i - 5, QString::fromUtf8("line\nbreak \t caf\u00e9 \U0001F600 ") + QString::number(i),
                                         i % 3 ? std::optional<QString>("App " + QString::number(i % 2)) : std::nullopt);
        if (i % 2) r.kind = HistoryRecord::Kind::optimised;
        if (i % 5 == 0) r.translatedTo = orvelle::LanguageTag(i % 10 ? "de" : "fr");
        if (i % 4 == 0) r.userID = "another user";
        if (i % 7 == 0) r.language = std::nullopt;
        records.push_back(r);
    }
    const QByteArray json = *encodeHistory(records);
    // An empty result also fails here, so the writer's output must stay within the forms that the
    // direct reader handles.
    EXPECT_EQ(detail::readHistoryFast(json), records);
    EXPECT_EQ(detail::readHistoryFast(" [ ] "), std::vector<HistoryRecord>{});
}

// For every text the direct reader accepts, its records equal the general decoding; anything it leaves
// alone goes to the general parser.
TEST(HistoryJsonReader, AgreesWithTheGeneralParserOnMutatedTexts) {
    const QByteArray base = *encodeHistory({testsupport::makeRecord("u", 12.5, "hello \"world\""),
                                            testsupport::makeRecord("v", -3, "x", std::nullopt)});
    // Mostly characters with a meaning in JSON, plus a control character and the two bytes of one
    // UTF-8 letter, which are inserted singly and so can make the encoding invalid.
    const QByteArray alphabet = "[]{},:\"\\0123456789.eE+-nultrfaskid_ \n\x01\xc3\xa9";
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    int accepted = 0;
    for (int n = 0; n < 20000; ++n) {
        QByteArray text = base;
        const int edits = 1 + int(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            const int at = int(rng() % text.size());
            switch (rng() % 3) {
            case 0: text[at] = alphabet[int(rng() % alphabet.size())]; break;
            case 1: text.remove(at, 1); break;
            default: text.insert(at, alphabet[int(rng() % alphabet.size())]);
            }
        }
        auto fast = detail::readHistoryFast(text);
        if (!fast) continue;
        ++accepted;
        // general() returns nothing for invalid JSON, so accepting a text that Qt rejects fails
        // here too.
        EXPECT_EQ(fast, general(text)) << text.toStdString();
    }
    EXPECT_GT(accepted, 100) << "the mutations should also produce texts the reader accepts";
    for (const char* text : {R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","timestamp":1,"response":"a","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3302"}])",
                             R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","timestamp":1,"response":"\u0041"}])",
                             R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","timestamp":1,"response":"a","x":{"y":1}}])"})
        EXPECT_FALSE(detail::readHistoryFast(text)) << text;
    EXPECT_EQ(decodeHistory(R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","user_id":"u","timestamp":1,"response":"\u0041"}])")->at(0).response,
              "A") << "the general parser takes what the direct reader leaves";
}

/*
 * Checks text matching through tables of inputs and expected results, from the normalised form up
 * to the search before a caret. Normalisation comes first because the expected ranges depend on
 * it: a match is found in normalised units and reported in source offsets. The search tables then
 * cover exact and fuzzy matching, including long fields where the text near the caret decides the
 * result. The last test pins the edit distance and word measures by themselves. The tests share
 * two string builders and no state.
 */
#include "core/TextMatch.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;

namespace {
QString u(const char16_t* s) { return QString::fromUtf16(s); }
// A changedEvery of 0 short-circuits before the modulo, so it means no changes rather than a
// division by zero. Word 0 is a changed one whenever changedEvery is positive: numberedWords(60,
// 10) alters 6 of 60 words and starts with "zz0".
QString numberedWords(int n, int changedEvery = 0) {
    QStringList w;
    for (int i = 0; i < n; ++i) w << ((changedEvery && i % changedEvery == 0) ? QString("zz%1").arg(i) : QString("word%1").arg(i));
    return w.join(' ');
}
}  // namespace

TEST(TextMatch, NormalizedFormAndOffsets) {
    struct Case {
        QString in;
        bool fold;
        std::u16string units;
        std::vector<qsizetype> offsets;
    } cases[] = {
        {u(u"A\u2019b"), true, u"a'b", {0, 1, 2, 3}},
        {u(u"A\u2019b"), false, u"A'b", {0, 1, 2, 3}},
        {"a\r\nb", false, u"a\nb", {0, 2, 3, 4}},
        {u(u"a \u200e \tb"), false, u"a b", {0, 1, 5, 6}},  // a mark between spaces does not separate them
        {u(u"x\u2026"), false, u"x...", {0, 1, 1, 1, 2}},
        {u(u"\u201cq\u201d \u2014 \u00a0"), false, u"\"q\" - ", {0, 1, 2, 3, 4, 5, 7}},
        {u(u"a\n b\u2028"), false, u"a\n b\n", {0, 1, 2, 3, 4, 5}},
        {u(u"\u00c9A"), true, u"\u00c9a", {0, 1, 2}},  // only A to Z fold
    };
    for (const auto& c : cases) {
        const auto n = TextMatch::normalized(c.in, c.fold);
        EXPECT_EQ(n.units, c.units) << c.in.toStdString();
        EXPECT_EQ(n.offsets, c.offsets) << c.in.toStdString();
    }
}

// Runs of spaces collapse and directional marks vanish before the comparison, but a line feed
// inside the text stays distinct from a space. Case counts here, unlike in trailingRange, so a
// change of case alone is still a difference.
TEST(TextMatch, Equivalence) {
    EXPECT_TRUE(TextMatch::equivalent(u(u"\u201cIt\u2019s\u201d \u2013 fine"), "\"It's\" - fine"));
    EXPECT_TRUE(TextMatch::equivalent("  a   b\n", u(u"a\u00a0b")));
    EXPECT_TRUE(TextMatch::equivalent(u(u"\u202bshalom\u202c"), "shalom"));
    EXPECT_FALSE(TextMatch::equivalent("Hello", "hello"));
    EXPECT_FALSE(TextMatch::equivalent("a\nb", "a b"));
}

TEST(TextMatch, TrailingRange) {
    struct Case {
        const char* name;
        QString needle;
        qsizetype caret;
        QString field;
        bool fuzzy;
        std::optional<UnitRange> expected;
    } cases[] = {
        {"exact at the caret", "world", 11, "hello world", false, UnitRange{6, 11}},
        {"trailing whitespace skipped", "world", 14, "hello world \n ", false, UnitRange{6, 11}},
        {"text after the caret ignored", "hello", 5, "hello world", false, UnitRange{0, 5}},
        {"caret beyond the field", "world", 12, "hello world", false, std::nullopt},
        {"case ignored (A to Z)", "WORLD", 11, "hello World", false, UnitRange{6, 11}},
        {"ellipsis covers one source unit", "wait...", 5, u(u"wait\u2026"), false, UnitRange{0, 5}},
        {"curly apostrophe", "it's", 4, u(u"it\u2019s"), false, UnitRange{0, 4}},
        {"CRLF in the field", "a\nb", 4, "a\r\nb", false, UnitRange{0, 4}},
        {"empty needle", "  ", 5, "hello", true, std::nullopt},
        {"empty field before the caret", "x", 0, "x", true, std::nullopt},
        {"not found exactly", "wrold", 11, "hello world", false, std::nullopt},
        {"fuzzy one edit", "wrld", 11, "hello world", true, UnitRange{6, 11}},
        {"a transposition is two edits, too many for five units", "wrold", 11, "hello world", true, std::nullopt},
        {"one-unit window scoring 0 is never chosen", "a", 1, "b", true, std::nullopt},
        {"two-unit window one edit away", "a", 2, "ab", true, UnitRange{0, 2}},
        {"ten units tolerate two edits", "abcdefghij", 10, "abXdeYghij", true, UnitRange{0, 10}},
        {"but not three", "abcdefghij", 10, "abXdeYgZij", true, std::nullopt},
        {"windows start at words", "cot", 6, "concat", true, std::nullopt},
        {"long needle by word overlap", numberedWords(60), numberedWords(60, 10).size(), numberedWords(60, 10), true,
         UnitRange{4, numberedWords(60, 10).size()}},  // dropping the changed first word scores higher
        {"long needle with too little overlap", numberedWords(60), numberedWords(60, 3).size(), numberedWords(60, 3),
         true, std::nullopt},
    };
    // In the long needle case 54 of 60 words agree. The whole field scores 2 * 54 / 120 = 0.9,
    // while leaving out "zz0" gives 2 * 54 / 119, about 0.908, so the range starts at 4, after
    // "zz0 ". With every third word changed, 40 words agree and the same step gives about 0.67,
    // which is too little.
    for (const auto& c : cases) EXPECT_EQ(TextMatch::trailingRange(c.needle, c.caret, c.field, c.fuzzy), c.expected) << c.name;
}

// The fields are thousands of units long so that a search limited to a stretch near the caret has
// to cope with its own starting edge. Expected offsets still count from the start of the field:
// 3000 ellipses and a space put "the end" at 3001, although each ellipsis normalises to three
// units.
TEST(TextMatch, OnlyTheTextNearTheCaretIsSearched) {
    // Long texts before the caret: the result must be that of searching the whole field.
    const QString marks = QString(2000, QChar(0x200E));
    const QString spaces = QString(3000, u' ') + QString(500, u'\n');
    const QString dots = QString(3000, QChar(0x2026));
    struct Case {
        const char* name;
        QString needle;
        QString field;
        bool fuzzy;
        std::optional<UnitRange> expected;
    } cases[] = {
        {"long whitespace run after the text", "world", "hello world" + spaces, false, UnitRange{6, 11}},
        {"marks between spaces collapse across the cut", "a b", "a" + QString(" ") + marks + " b", false,
         UnitRange{0, 2004}},
        {"ellipses before the text", "the end", dots + " the end", false, UnitRange{3001, 3008}},
        {"fuzzy after a long prefix", "the end", dots + " the ends", true, UnitRange{3001, 3009}},
        {"fuzzy window starts at a word after the cut", "wrld", QString(5000, u'x') + " world", true,
         UnitRange{5001, 5006}},
        {"no window inside a long word", "wrld", QString(5000, u'x') + "world", true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextMatch::trailingRange(c.needle, c.field.size(), c.field, c.fuzzy), c.expected) << c.name;
}

// Overlap counts repeated words as often as both lists hold them: {a, a, b} and {a, b, b} share
// one a and one b, giving 2 * 2 / (3 + 3). Two empty lists count as identical, which also settles
// the case where that division would be 0 / 0.
TEST(TextMatch, Measures) {
    EXPECT_EQ(TextMatch::editDistance(u"", u"abc"), 3);
    EXPECT_EQ(TextMatch::editDistance(u"kitten", u"sitting"), 3);
    EXPECT_EQ(TextMatch::words(u" a\nb  c "), (std::vector<std::u16string_view>{u"a", u"b", u"c"}));
    using W = std::vector<std::u16string_view>;
    EXPECT_EQ(TextMatch::wordOverlap(W{}, W{}), 1.0);
    EXPECT_EQ(TextMatch::wordOverlap(W{u"a"}, W{}), 0.0);
    EXPECT_EQ(TextMatch::wordOverlap(W{u"a", u"a", u"b"}, W{u"a", u"b", u"b"}), 2.0 * 2 / 6);
}

/*
 * Checks how text is prepared for synthetic typing: which lines receive right-to-left embedding
 * marks, and where the UTF-16 units are cut into keystroke chunks. The chunk tests mostly compare
 * sizes, then contents around control characters, and finally join the chunks to show that no unit
 * is lost or reordered.
 */
#include "core/TypedText.h"

#include <gtest/gtest.h>

using namespace orvelle;

namespace {
QString uInTypedText(const char16_t* s) { return QString::fromUtf16(s); }
const QString RLE = QString(QChar(0x202B)), PDF = QString(QChar(0x202C));
const QString shalom = uInTypedText(u"\u05e9\u05dc\u05d5\u05dd");  // four Hebrew letters
}  // namespace

TEST(TypedText, WrapsRightToLeftLines) {
    // Two rows depend on exact counts. In the CRLF row the whole text is one line with 2 Hebrew
    // letters against 5 Latin, so it stays bare; a break at the CRLF would leave 2 against 0 and
    // wrap the first part. In the Arabic-Indic row the count is 1 against 3; if the two digits
    // counted as letters it would be a 3-3 tie opened from the right, and wrapped.
    struct Case {
        const char* name;
        QString in, out;
    } cases[] = {
        {"no right-to-left letter", "hello\nworld", "hello\nworld"},
        {"CRLF untouched without RTL", "a\r\nb\rc", "a\r\nb\rc"},
        {"Hebrew word", shalom, RLE + shalom + PDF},
        {"Hebrew line then English line", shalom + "\nhello", RLE + shalom + PDF + "\nhello"},
        {"tie opened by Latin is not wrapped", "ab" + shalom.left(2), "ab" + shalom.left(2)},
        {"tie opened by Hebrew is wrapped", shalom.left(2) + "ab", RLE + shalom.left(2) + "ab" + PDF},
        {"CRLF does not end a line", shalom.left(2) + "\r\nhello", shalom.left(2) + "\r\nhello"},
        {"already embedded line left alone", RLE + shalom, RLE + shalom},
        {"empty lines and trailing LF survive", shalom + "\n\n", RLE + shalom + PDF + "\n\n"},
        {"digits are neutral", shalom.left(1) + "12345678", RLE + shalom.left(1) + "12345678" + PDF},
        {"Arabic-Indic digits alone are not letters", uInTypedText(u"\u0661\u0662 abc \u05d0"), uInTypedText(u"\u0661\u0662 abc \u05d0")},
        {"Arabic presentation form", uInTypedText(u"\ufef5"), RLE + uInTypedText(u"\ufef5") + PDF},
    };
    for (const auto& c : cases) EXPECT_EQ(TypedText::wrapRightToLeftLines(c.in), c.out) << c.name;
    EXPECT_FALSE(TypedDirection::containsRightToLeft(""));
    EXPECT_FALSE(TypedDirection::isRightToLeftLine("123 !?"));
    EXPECT_TRUE(TypedDirection::containsRightToLeft(uInTypedText(u"x\u05d0")));
}

TEST(TypedText, KeystrokeChunks) {
    auto sizes = [](const QString& text, int max) {
        std::vector<std::size_t> out;
        for (const auto& c : TypedText::keystrokeChunks(text, max)) out.push_back(c.size());
        return out;
    };
    using V = std::vector<std::size_t>;
    EXPECT_TRUE(TypedText::keystrokeChunks("", 16).empty());
    EXPECT_EQ(sizes(QString(40, u'x'), 16), (V{16, 16, 8}));
    // The cut at 16 would fall after the high surrogate in unit 15, so the chunk grows to 17
    // units, one over the limit.
    EXPECT_EQ(sizes(QString(15, u'x') + uInTypedText(u"\U0001f600") + "abc", 16), (V{17, 3}));
    // A limit of 0 is raised to 1, yet the pair still travels as 2 units.
    EXPECT_EQ(sizes(uInTypedText(u"ab\U0001f600"), 0), (V{1, 1, 2}));
    EXPECT_EQ(sizes("abc", -3), (V{1, 1, 1}));
    EXPECT_EQ(sizes(QString(16, u'x') + uInTypedText(u"\U0001f600"), 16), (V{16, 2}));  // pair not at the limit edge

    const auto tab = TypedText::keystrokeChunks("ab\tcd", 16);
    ASSERT_EQ(tab.size(), 3u);
    EXPECT_EQ(tab[0], (TypedText::Chunk{'a', 'b'}));
    EXPECT_EQ(tab[1], (TypedText::Chunk{'\t'}));
    EXPECT_EQ(tab[2], (TypedText::Chunk{'c', 'd'}));
    const auto crlf = TypedText::keystrokeChunks("a\r\nb", 16);
    // Unlike line wrapping, chunking separates a carriage return from its line feed.
    EXPECT_EQ(crlf, (std::vector<TypedText::Chunk>{{'a'}, {'\r'}, {'\n'}, {'b'}}));

    // The chunks always join back into the text.
    const QString mixed = uInTypedText(u"x\U0001f600y\tz\n") + QString(30, u'q') + uInTypedText(u"\U0001f44d");
    QString joined;
    for (const auto& c : TypedText::keystrokeChunks(mixed, 4))
        joined += QString::fromUtf16(reinterpret_cast<const char16_t*>(c.data()), qsizetype(c.size()));
    EXPECT_EQ(joined, mixed);
}

TEST(TypedText, SentAloneUnits) {
    // Going past 31 also exercises the unit <= 13 guard, which keeps the shift within the width of
    // the 32-bit mask.
    for (std::uint16_t unit = 0; unit < 0x80; ++unit)
        EXPECT_EQ(TypedText::isSentAlone(unit), unit == 9 || unit == 10 || unit == 13) << unit;
    EXPECT_FALSE(TypedText::isSentAlone(0x2028));
}

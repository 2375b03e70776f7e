#include "ui/MixedScriptText.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;

namespace {

struct Piece {
    QString text;
    qreal size;
    bool operator==(const Piece&) const = default;
};

// The runs as (text, size) pairs, which reads better in a table than offsets.
QList<Piece> pieces(const QString& text, qreal size) {
    QList<Piece> out;
    for (const ScriptRun& run : mixedScriptRuns(text, size)) out.append({text.mid(run.start, run.length), run.size});
    return out;
}

std::ostream& operator<<(std::ostream& os, const Piece& p) { return os << '"' << p.text.toStdString() << "\"@" << p.size; }

}  // namespace

TEST(MixedScriptRuns, Cases) {
    const QString arabic = QString::fromUtf8("مرحبا");
    const QString persian = QString::fromUtf8("گپ");  // U+06AF, U+067E: Persian letters inside the Arabic block
    const QString hebrew = QString::fromUtf8("שלום");
    const QString syriac = QString::fromUtf8("ܫܠܡ");
    struct Case {
        const char* name;
        QString text;
        qreal size;
        QList<Piece> expected;
    };
    const Case cases[] = {
        {"empty", "", 14, {}},
        {"no letters", "12, 3!", 14, {{"12, 3!", 14}}},
        {"Latin, space, Arabic", "hello " + arabic, 13, {{"hello ", 13}, {arabic, 15}}},
        {"space and digits stay in the Arabic run", arabic + " 42", 14, {{arabic + " 42", 15}}},
        {"Arabic-Indic digits have no class", arabic + QString::fromUtf8(" ١٢"), 14, {{arabic + QString::fromUtf8(" ١٢"), 15}}},
        {"leading digits form their own run", "42 " + arabic, 14, {{"42 ", 14}, {arabic, 15}}},
        {"the floor only raises", arabic, 18, {{arabic, 18}}},
        {"back and forth", "a" + arabic + "b", 14, {{"a", 14}, {arabic, 15}, {"b", 14}}},
        {"Hebrew and Syriac are other script", hebrew + " " + syriac, 14, {{hebrew + " " + syriac, 14}}},
        {"Persian is Arabic script", "x " + persian, 14, {{"x ", 14}, {persian, 15}}},
        {"presentation forms", QString::fromUtf8("ﻻ"), 12, {{QString::fromUtf8("ﻻ"), 15}}},
        {"emoji joins the run", arabic + QString::fromUtf8(" 👍🏽"), 14, {{arabic + QString::fromUtf8(" 👍🏽"), 15}}},
    };
    for (const Case& c : cases) EXPECT_EQ(pieces(c.text, c.size), c.expected) << c.name;
}

TEST(MixedScriptRuns, ClassifiesACharacterByItsFirstAlphabeticScalar) {
    // A combining mark (not alphabetic) on a space, then an Arabic letter with a combining mark: the
    // character made of the space and the mark has no class.
    EXPECT_EQ(firstAlphabeticScalar(u" \u0301"), std::nullopt);
    EXPECT_EQ(firstAlphabeticScalar(u"\u0628\u064E"), char32_t(0x0628));
    // U+0605 (a prepended mark, not alphabetic) forms one character with the Latin letter after it: the
    // letter, not the mark, decides, so the character is other script.
    const QString fused = QString::fromUtf8("\u0605a");
    EXPECT_EQ(firstAlphabeticScalar(fused), char32_t('a'));
    EXPECT_EQ(pieces(QString::fromUtf8("\u0628 ") + fused, 14),
              (QList<Piece>{{QString::fromUtf8("\u0628 "), 15}, {fused, 14}}));
}

TEST(MixedScriptText, FontsFollowTheRunsWithOneWeight) {
    const QString text = "dictionary " + QString::fromUtf8("قاموس");
    const MixedScriptText out = mixedScriptText(text, 14, QFont::Medium);
    EXPECT_EQ(out.text, text);
    ASSERT_EQ(out.formats.size(), 2);
    EXPECT_EQ(out.formats[0].start, 0);
    EXPECT_EQ(out.formats[0].length, 11);
    EXPECT_EQ(out.formats[0].format.font().pixelSize(), 14);
    EXPECT_EQ(out.formats[1].format.font().pixelSize(), 15);
    EXPECT_EQ(out.formats[1].format.font().weight(), QFont::Medium);
}

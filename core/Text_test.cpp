/*
 * Checks the Unicode text helpers against tables of strings chosen for their awkward cases.
 * Equality, hashing and the canonical form are tested together because they must agree: texts that
 * compare equal need the same hash to work as keys. Trimming, case mapping, character counting and
 * first scalar lookup each have a table or a few direct checks. One test also guards running time
 * and buffer sharing on a million units of text.
 */
#include "core/Text.h"

#include <QElapsedTimer>
#include <QHash>

#include <gtest/gtest.h>

using namespace orvelle;

namespace {
// Reads up to the terminating zero unit, so a literal passed here cannot contain U+0000. Scalars
// outside the BMP arrive as surrogate pairs.
QString uInText(const char16_t* s) { return QString::fromUtf16(s); }
}

TEST(Text, EqualityIsCanonicalEquivalence) {
    struct Case {
        QString a, b;
        bool equal;
    } cases[] = {
        {uInText(u"caf\u00e9"), uInText(u"cafe\u0301"), true},
        {uInText(u"\u1e69"), uInText(u"s\u0323\u0307"), true},  // reordered marks compose to the same
        {uInText(u"s\u0307\u0323"), uInText(u"s\u0323\u0307"), true},
        {"cafe", uInText(u"caf\u00e9"), false},
        {"Cafe", "cafe", false},
        {"", "", true},
        {uInText(u"\u212b"), uInText(u"\u00c5"), true},  // angstrom sign is canonically A-ring
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::equal(c.a, c.b), c.equal) << c.a.toStdString() << " / " << c.b.toStdString();
        // Only equal pairs have their hashes compared. Unequal texts may collide, so a differing
        // hash is not something to assert.
        if (c.equal) {
            EXPECT_EQ(text::canonicalHash(c.a), text::canonicalHash(c.b));
        }
    }
}

TEST(Text, CanonicalFormIsNfcWhereverTheTextStopsBeingNfc) {
    const QString cases[] = {
        uInText(u"plain ascii"),
        uInText(u"already composed: caf\u00e9 \u00c5"),
        uInText(u"tail: cafe\u0301"),
        uInText(u"e\u0301 at the start, then text"),
        uInText(u"\u00e9\u0301\u0323 a composed letter takes more marks"),
        uInText(u"\u1100\u1161\u11a8 jamo compose to a syllable"),
        uInText(u"\U0001d15e musical symbols decompose"),
    };
    for (const QString& c : cases) {
        EXPECT_EQ(text::canonical(c), c.normalized(QString::NormalizationForm_C)) << c.toStdString();
        EXPECT_EQ(text::canonicalHash(c), qHash(c.normalized(QString::NormalizationForm_C)));
    }
}

TEST(Text, CanonicalFormOfLongCombiningRunsIsLinear) {
    // A million units of "e" + U+0301: composing them one by one, not reordering the whole run.
    QString decomposed;
    // Reserving the full length keeps the building of the input to a single allocation.
    decomposed.reserve(1'000'000);
    for (int i = 0; i < 500'000; ++i) decomposed.append(uInText(u"e\u0301"));
    const QString composed(500'000, QChar(0x00e9));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(text::canonical(decomposed), composed);
    EXPECT_TRUE(text::equal(decomposed, composed));
    EXPECT_EQ(text::canonicalHash(decomposed), text::canonicalHash(composed));
    // Compares addresses, not contents: text already in NFC must come back sharing the same
    // buffer, without a copy. The pointer stays valid after the temporary is gone because
    // `composed` still holds that buffer.
    EXPECT_EQ(text::canonical(composed).constData(), composed.constData());  // NFC text comes back as it is
    // The limit is in milliseconds and covers all the calls since the timer started. It is loose
    // enough for a slow machine, while work that grows with the square of the length would overrun
    // it.
    EXPECT_LT(timer.elapsed(), 5000);
}

// The set is Unicode's White_Space property, which includes U+0085 and the no-break space but not
// U+200B or U+FEFF. Spaces inside the text stay, and a text made only of white space becomes
// empty.
TEST(Text, TrimUsesTheWhiteSpaceSet) {
    struct Case {
        QString in, out;
    } cases[] = {
        {uInText(u" \t\n staging \r\n"), "staging"},
        {uInText(u"\u00a0\u2003x\u3000\u0085"), "x"},
        {uInText(u"\u2028x\u2029"), "x"},
        {uInText(u"\u200bx\u200b"), uInText(u"\u200bx\u200b")},  // zero-width space is not White_Space
        {uInText(u"\ufeffx"), uInText(u"\ufeffx")},
        {"   ", ""},
        {"a b", "a b"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::trimmed(c.in), c.out) << c.in.toStdString();
    EXPECT_TRUE(text::isWhiteSpace(0x85));
    EXPECT_FALSE(text::isWhiteSpace(0x200b));
}

TEST(Text, CaseMappingIsPerScalarAndLocaleFree) {
    struct Case {
        QString in, lower, upper, folded;
    } cases[] = {
        {"ABC def", "abc def", "ABC DEF", "abc def"},
        {uInText(u"stra\u00dfe"), uInText(u"stra\u00dfe"), "STRASSE", "strasse"},
        {"I", "i", "I", "i"},                                        // no Turkish dotless i
        {uInText(u"\u0130"), uInText(u"i\u0307"), uInText(u"\u0130"), uInText(u"i\u0307")},  // capital I with dot: full mapping
        {uInText(u"\u039f\u03a3"), uInText(u"\u03bf\u03c3"), uInText(u"\u039f\u03a3"), uInText(u"\u03bf\u03c3")},  // no final sigma
        {uInText(u"\U0001d400"), uInText(u"\U0001d400"), uInText(u"\U0001d400"), uInText(u"\U0001d400")},
        {uInText(u"\U00010400"), uInText(u"\U00010428"), uInText(u"\U00010400"), uInText(u"\U00010428")},  // Deseret, outside the BMP
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::lowercased(c.in), c.lower) << c.in.toStdString();
        EXPECT_EQ(text::uppercased(c.in), c.upper) << c.in.toStdString();
        EXPECT_EQ(text::caseFolded(c.in), c.folded) << c.in.toStdString();
    }
    EXPECT_TRUE(text::equalIgnoringCase("Preset", "pRESET"));
    EXPECT_TRUE(text::equalIgnoringCase(uInText(u"STRASSE"), uInText(u"stra\u00dfe")));
    EXPECT_TRUE(text::equalIgnoringCase(uInText(u"CAF\u00c9"), uInText(u"cafe\u0301")));
    EXPECT_FALSE(text::equalIgnoringCase("preset", "presets"));
}

TEST(Text, CharactersAreExtendedGraphemeClusters) {
    struct Case {
        QString s;
        qsizetype count;
    } cases[] = {
        {"", 0},
        {"hello", 5},
        {"a\r\nb", 3},
        {uInText(u"cafe\u0301"), 4},
        {uInText(u"\U0001f44d\U0001f3fd"), 1},                           // emoji with skin tone
        {uInText(u"\U0001f468\u200d\U0001f469\u200d\U0001f467"), 1},     // family sequence
        {uInText(u"\U0001f1e9\U0001f1ea\U0001f1eb\U0001f1f7"), 2},       // two flags
        {uInText(u"\u0928\u093f"), 1},                                   // Devanagari with vowel sign
        {uInText(u" \u0301x"), 2},                                       // a space absorbs a combining mark
    };
    for (const auto& c : cases) EXPECT_EQ(text::characterCount(c.s), c.count) << c.s.toStdString();

    // Six characters in ten units: the emoji with its skin tone takes four units and the last
    // letter two. A prefix of 2 is therefore five units long, and a suffix of 1 is two units.
    // Asking for more characters than there are gives the whole text.
    const QString s = uInText(u"a\U0001f44d\U0001f3fdcafe\u0301");
    EXPECT_EQ(text::prefixCharacters(s, 2), uInText(u"a\U0001f44d\U0001f3fd"));
    EXPECT_EQ(text::suffixCharacters(s, 1), uInText(u"e\u0301"));
    EXPECT_EQ(text::suffixCharacters(s, 99), s);
    EXPECT_EQ(text::prefixCharacters(s, 0), QString());
    // Boundaries include both 0 and the end, so n characters give n + 1 entries.
    const auto b = text::characterBoundaries("ab");
    EXPECT_EQ(b, (std::vector<qsizetype>{0, 1, 2}));
}

TEST(Text, FirstScalar) {
    EXPECT_EQ(text::firstScalar(uInText(u"\U0001f600x")), char32_t(0x1f600));
    EXPECT_EQ(text::firstScalar(u"a"), char32_t('a'));
    EXPECT_EQ(text::firstScalar(u""), char32_t(0));
}

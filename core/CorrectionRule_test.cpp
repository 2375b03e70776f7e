/*
 * Checks learning from edits at two levels. One table runs whole texts through learn and
 * learnOutcome; the other tests call the steps on their own, where a wrong index, code or likeness
 * shows up directly. Each test builds its own input, so they share no state and can run in any
 * order.
 */
#include "core/CorrectionRule.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using CorrectionRule::Refusal;
using CorrectionRule::Rule;
using Rules = std::vector<Rule>;

namespace {
// Numbered words, "w0 w1 w2" for 3, are all different. In the 201-word case only the dictated side
// passes the limit, which shows that one side is enough.
QString repeatWords(int n) {
    QStringList w;
    for (int i = 0; i < n; ++i) w << QString("w%1").arg(i);
    return w.join(' ');
}
}  // namespace

// An absent mistake or correction means that learn ended before judging a pair. An empty one means
// that a pair was judged with nothing on that side, as for "big" inserted in the middle.
TEST(CorrectionRule, LearnOutcomes) {
    struct Case {
        const char* name;
        QString dictated, edited;
        QSet<QString> known;
        CorrectionRule::Outcome outcome;
        std::optional<QString> mistake, correction;
    } cases[] = {
        {"equal texts", "hello world", "hello world", {}, Refusal::unchanged, std::nullopt, std::nullopt},
        {"spacing only", "hello  world\n", "hello world", {}, Refusal::unchanged, std::nullopt, std::nullopt},
        {"directional marks only", QString::fromUtf16(u"hello \u200eworld\u2069"), "hello world", {}, Refusal::unchanged,
         std::nullopt, std::nullopt},
        {"word added at the end", "the cat sat", "the cat sat down", {}, Refusal::addedOrRemoved, std::nullopt, std::nullopt},
        {"word added at the start", "cat sat", "the cat sat", {}, Refusal::addedOrRemoved, std::nullopt, std::nullopt},
        {"word inserted in the middle", "the cat sat", "the big cat sat", {}, Refusal::addedOrRemoved, QString(""),
         QString("big")},
        {"word removed in the middle", "the big cat sat", "the cat sat", {}, Refusal::addedOrRemoved, QString("big"),
         QString("")},
        {"201 words", repeatWords(201), repeatWords(200), {}, Refusal::tooManyWords, std::nullopt, std::nullopt},
        {"five-word phrase replaced", "one two three four five six", "alpha bravo charlie delta echo six", {},
         Refusal::tooManyWords, QString("one two three four five"), QString("alpha bravo charlie delta echo")},
        {"comma added", "I like cats", "I like cats,", {}, Refusal::punctuationOnly, QString("cats"), QString("cats")},
        {"re-capitalised", "hello world", "Hello world", {}, Refusal::caseOnly, QString("hello"), QString("Hello")},
        {"teh to the", "I saw teh dog", "I saw the dog", {}, Rules{{"teh", "the"}}, QString("teh"), QString("the")},
        {"two-letter word", "go to it", "go at it", {}, Refusal::tooShort, QString("to"), QString("at")},
        {"three-digit number", "call 123 now", "call 456 now", {}, Refusal::notWords, QString("123"), QString("456")},
        {"already known", "I use Kubernetis daily", "I use Kubernetes daily", {"kubernetes"}, Refusal::alreadyKnown,
         QString("Kubernetis"), QString("Kubernetes")},
        {"not alike", "I like apples", "I like bananas", {}, Refusal::notSoundAlike, QString("apples"), QString("bananas")},
        {"too long", "a " + QString(121, u'x') + " b", "a " + QString(120, u'x') + "y b", {}, Refusal::tooLong,
         QString(121, u'x'), QString(120, u'x') + "y"},
        {"refusal then acceptance keeps the rules", "the xy went to teh shop", "the ab went to the shop", {},
         Rules{{"teh", "the"}}, QString("teh"), QString("the")},
        {"capital and length rank the rules", "I met jon and sara at teh park", "I met John and Sarah at the park", {},
         Rules{{"sara", "Sarah"}, {"jon", "John"}, {"teh", "the"}}, QString("sara"), QString("Sarah")},
        {"at most three", "jon sara teh mabel", "John Sarah the Mable", {},
         Rules{{"jon sara teh mabel", "John Sarah the Mable"}}, QString("jon sara teh mabel"), QString("John Sarah the Mable")},
        {"at most three, separate runs", "x jon x sara x teh x mabel x", "x John x Sarah x the x Mable x", {},
         Rules{{"sara", "Sarah"}, {"jon", "John"}, {"mabel", "Mable"}}, QString("sara"), QString("Sarah")},
    };
    // For the separate runs the scores are 3 for sara and jon, 2 for mabel and 1 for teh. Sarah
    // goes before John by length, and teh falls off as the fourth. The same words in one run give
    // a single rule, as both sides have four words and no shorter pairs are tried.
    for (const auto& c : cases) {
        const auto attempt = CorrectionRule::learn(c.dictated, c.edited, c.known);
        // The name is printed on failure, as all cases share these lines.
        EXPECT_EQ(attempt.outcome, c.outcome) << c.name;
        EXPECT_EQ(attempt.mistake, c.mistake) << c.name;
        EXPECT_EQ(attempt.correction, c.correction) << c.name;
        EXPECT_EQ(CorrectionRule::learnOutcome(c.dictated, c.edited, c.known), c.outcome) << c.name;
    }
}

TEST(CorrectionRule, CandidatesOfARunWithDifferentWordCounts) {
    const QStringList before = CorrectionRule::words("we meet at new york city today");
    const QStringList after = CorrectionRule::words("we meet at Newark, today");
    const auto runs = CorrectionRule::diffRuns(before, after);
    ASSERT_EQ(runs.size(), 1u);
    // Words 3 to 5 became word 3. The comma of "Newark," is still part of the word here and goes
    // only in candidates.
    EXPECT_EQ(runs[0], (CorrectionRule::Run{{3, 6}, {3, 4}}));
    const auto cands = CorrectionRule::candidates(runs[0], before, after);
    // With k = min(3, 1) = 1, the whole run is followed by its last word and then its first; the
    // order matters to the comparison.
    const std::vector<std::pair<QString, QString>> expected{
        {"new york city", "Newark"}, {"city", "Newark"}, {"new", "Newark"}};
    EXPECT_EQ(cands, expected);
}

TEST(CorrectionRule, DiffRunsFollowTheLongestCommonSubsequence) {
    // The common words are b and d, matched at (1, 1) and (3, 2).
    const auto runs = CorrectionRule::diffRuns({"a", "b", "c", "d"}, {"x", "b", "d", "y"});
    // a became x, c was removed, which leaves the empty range {2, 2}, and y was added, with an
    // empty range at the end of `before`.
    const std::vector<CorrectionRule::Run> expected{{{0, 1}, {0, 1}}, {{2, 3}, {2, 2}}, {{4, 4}, {3, 4}}};
    EXPECT_EQ(runs, expected);
    // Canonically equivalent words are equal.
    EXPECT_TRUE(CorrectionRule::diffRuns({QString::fromUtf16(u"caf\u00e9")}, {QString::fromUtf16(u"cafe\u0301")}).empty());
}

TEST(CorrectionRule, SoundexAndLikeness) {
    struct Case {
        const char* word;
        const char* code;
    } codes[] = {{"robert", "R163"}, {"rupert", "R163"}, {"ashcraft", "A261"}, {"tymczak", "T522"},
                 {"pfister", "P236"}, {"honeyman", "H555"}, {"teh", "T000"}, {"a1b2", "A100"}, {"", ""}};
    // In "honeyman" vowels part the n, m and n, so 5 appears three times; in "tymczak" the z
    // merges with the c, but the k after the a counts again. The digits of "a1b2" are dropped
    // before coding.
    for (const auto& c : codes) EXPECT_EQ(CorrectionRule::soundex(c.word), c.code) << c.word;

    EXPECT_EQ(CorrectionRule::likeness("same", "same"), 3);
    // One insertion, which is all that words below six characters may differ by.
    EXPECT_EQ(CorrectionRule::likeness("jon", "john"), 2);
    // Swapping two letters costs two edits, too many for three characters, but both words have the
    // code T000.
    EXPECT_EQ(CorrectionRule::likeness("teh", "the"), 1);
    EXPECT_EQ(CorrectionRule::likeness("kubernetis", "kubernetes"), 2);
    EXPECT_EQ(CorrectionRule::likeness("abcdef", "abxyef"), 2);  // two edits allowed from six characters on
    // The codes A123 and A120 differ in one place, which still passes.
    EXPECT_EQ(CorrectionRule::likeness("abcde", "abxye"), 1);  // too far apart in spelling, close in sound
    // Spelling needs more than the two edits allowed for seven characters, and the codes A142 and
    // B552 differ in three places.
    EXPECT_EQ(CorrectionRule::likeness("apples", "bananas"), std::nullopt);
}

TEST(CorrectionRule, WordsAndNormalizedPhrases) {
    // A no-break space separates words like a plain one, while the right-to-left mark is removed
    // without splitting.
    EXPECT_EQ(CorrectionRule::words(QString::fromUtf16(u"  one\u00a0two\u200f three\n")),
              QStringList({"one", "two", "three"}));
    // A combining mark after a space belongs to the separator.
    EXPECT_EQ(CorrectionRule::words(QString::fromUtf16(u"a \u0301b")), QStringList({"a", "b"}));
    EXPECT_EQ(CorrectionRule::normalizedPhrase("  New   YORK\tCity "), "new york city");
    // Lower-casing leaves ß as it is and does not turn it into ss.
    EXPECT_EQ(CorrectionRule::normalizedPhrase(QString::fromUtf16(u"STRA\u00dfE")), QString::fromUtf16(u"stra\u00dfe"));
    EXPECT_EQ(toString(Refusal::notSoundAlike), "notSoundAlike");
    EXPECT_EQ(fromString<Refusal>(u"alreadyKnown"), Refusal::alreadyKnown);
    // Names must match exactly, including the case of the first letter.
    EXPECT_EQ(fromString<Refusal>(u"AlreadyKnown"), std::nullopt);
}

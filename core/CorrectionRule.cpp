/*
 * Turns a dictated text and its edited form into up to three rules or one refusal. learn splits
 * both into words, diffRuns finds the regions where the lists differ, candidates offers each
 * region whole and sometimes its ends too, and judge filters and scores each pair through
 * likeness. Accepted pairs are ranked; when none is accepted, the first refusal comes back with
 * its pair. Nothing is kept between calls; within one, the judge calls share the set of canonical
 * known phrases.
 */
#include "core/CorrectionRule.h"

#include "core/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace orvelle {

namespace CorrectionRule {

namespace {

// Applies to each whole text, which keeps the table of diffRuns to at most 201 * 201 cells.
constexpr qsizetype kMaxWords = 200;
constexpr qsizetype kMaxCandidateWords = 4;
constexpr qsizetype kMaxCharacters = 120;
// Counted after reduction to letters and numbers, so "U.S." counts as two characters and is too
// short.
constexpr qsizetype kMinCharacters = 3;

bool isLetter(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC); }
// True for any numeric type, so ½ and ² count as well as 0 to 9.
bool isNumber(char32_t c) { return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

// Bidirectional controls are invisible, yet a word holding one would compare unequal to the same
// word without it. All of them fit in one UTF-16 unit, so testing single units is enough.
bool isDirectionalMark(char16_t u) {
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// The user-perceived characters of a text.
QStringList characters(const QString& s) {
    QStringList out;
    const auto b = text::characterBoundaries(s);
    out.reserve(qsizetype(b.size()) - 1);
    for (std::size_t i = 0; i + 1 < b.size(); ++i) out << s.mid(b[i], b[i + 1] - b[i]);
    return out;
}

// Classes of a character are those of its first scalar.
bool characterIsWhitespace(const QString& ch) { return text::isWhiteSpace(text::firstScalar(ch)); }
bool characterIsLetter(const QString& ch) { return isLetter(text::firstScalar(ch)); }
bool characterIsLetterOrNumber(const QString& ch) {
    const char32_t c = text::firstScalar(ch);
    return isLetter(c) || isNumber(c);
}

bool characterIsUpperCase(const QString& ch) {
    const char32_t first = text::firstScalar(ch);
    // A scalar above 0xFFFF takes two UTF-16 units, so this tells a lone scalar from a base with
    // combining marks. The longer kind has no single property to ask for: it must be unchanged by
    // upper-casing and changed by lower-casing, which rules out characters without case.
    const bool single = ch.size() == (first > 0xFFFF ? 2 : 1);
    if (single) return u_hasBinaryProperty(UChar32(first), UCHAR_UPPERCASE);
    return text::uppercased(ch) == ch && text::lowercased(ch) != ch;
}

// Splits at whitespace characters, dropping empty pieces.
QStringList splitAtWhitespace(const QString& s) {
    QStringList out;
    QString current;
    for (const QString& ch : characters(s)) {
        if (characterIsWhitespace(ch)) {
            if (!current.isEmpty()) out << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    // The last word has no whitespace after it to push it out.
    if (!current.isEmpty()) out << current;
    return out;
}

// Drops leading and trailing characters that are neither letters nor numbers.
QString trimToLettersAndNumbers(const QString& s) {
    // Only the ends are trimmed: "(don't)" becomes "don't". A text of punctuation alone becomes
    // empty, which judge then refuses as addedOrRemoved.
    const QStringList chars = characters(s);
    qsizetype start = 0, end = chars.size();
    while (start < end && !characterIsLetterOrNumber(chars[start])) ++start;
    while (end > start && !characterIsLetterOrNumber(chars[end - 1])) --end;
    return chars.mid(start, end - start).join(QString());
}

QString side(const QStringList& words, qsizetype from, qsizetype to) {
    return trimToLettersAndNumbers(words.mid(from, to - from).join(u' '));
}

// Levenshtein distance over sequences, two rows.
template <typename Seq>
qsizetype levenshtein(const Seq& x, const Seq& y) {
    const auto n = qsizetype(x.size()), m = qsizetype(y.size());
    if (n == 0) return m;
    if (m == 0) return n;
    // prev is the row for the first i - 1 elements of x, cur the row being filled for i. Only
    // these two are needed, so memory grows with y alone.
    std::vector<qsizetype> prev(std::size_t(m + 1)), cur(std::size_t(m + 1));
    for (qsizetype j = 0; j <= m; ++j) prev[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = i;
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype sub = prev[std::size_t(j - 1)] + (x[i - 1] == y[j - 1] ? 0 : 1);
            cur[std::size_t(j)] = std::min({prev[std::size_t(j)] + 1, cur[std::size_t(j - 1)] + 1, sub});
        }
        // After the swap the newest row is in prev, which is why the result is read from there.
        std::swap(prev, cur);
    }
    return prev[std::size_t(m)];
}

// Each character is made canonical on its own, so a composed and a decomposed é are one equal
// element and cost no edit.
QStringList canonicalCharacters(const QString& s) {
    QStringList out = characters(s);
    for (QString& ch : out) ch = text::canonical(ch);
    return out;
}

// m' and c': lower-cased, letters and numbers only.
QString reduced(const QString& s) {
    QString out;
    for (const QString& ch : characters(text::lowercased(s)))
        if (characterIsLetterOrNumber(ch)) out += ch;
    return out;
}

bool holdsLetter(const QString& s) {
    const QStringList chars = characters(s);
    return std::any_of(chars.begin(), chars.end(), characterIsLetter);
}

// The score has meaning only without a refusal. It is then 1 to 4: the likeness of 1 to 3, plus 1
// for a capital.
struct Judged {
    std::optional<Refusal> refusal;
    int score = 0;
};

// The order of the checks decides which reason is reported when several apply. Both sides must
// come trimmed from candidates: "cats" and "cats," arrive here as the same text and so count as
// punctuationOnly.
Judged judge(const QString& m, const QString& c, const QSet<QString>& known, const QSet<QString>*& knownCanonical,
             QSet<QString>& knownCanonicalStore) {
    if (m.isEmpty() || c.isEmpty()) return {Refusal::addedOrRemoved};
    if (text::equal(m, c)) return {Refusal::punctuationOnly};
    if (text::equal(text::lowercased(m), text::lowercased(c))) return {Refusal::caseOnly};
    if (splitAtWhitespace(m).size() > kMaxCandidateWords || splitAtWhitespace(c).size() > kMaxCandidateWords)
        return {Refusal::tooManyWords};
    if (text::characterCount(m) > kMaxCharacters || text::characterCount(c) > kMaxCharacters) return {Refusal::tooLong};
    const QString mr = reduced(m), cr = reduced(c);
    if (text::characterCount(mr) < kMinCharacters || text::characterCount(cr) < kMinCharacters) return {Refusal::tooShort};
    if (!holdsLetter(mr) || !holdsLetter(cr)) return {Refusal::notWords};
    // Comparing the reduced forms ignores spaces and punctuation: "e mail" and "email" get the
    // full likeness of 3.
    const auto like = likeness(mr, cr);
    if (!like) return {Refusal::notSoundAlike};
    // A null pointer means the set is not built yet. It is built once, for the first pair to get
    // this far, and both pointer and store belong to learn, so later pairs reuse it.
    if (!knownCanonical) {
        for (const QString& k : known) knownCanonicalStore.insert(text::canonical(k));
        knownCanonical = &knownCanonicalStore;
    }
    // One known side is enough to refuse, whether it is the mistake or the correction.
    if (knownCanonical->contains(text::canonical(normalizedPhrase(m))) ||
        knownCanonical->contains(text::canonical(normalizedPhrase(c))))
        return {Refusal::alreadyKnown};
    const QStringList cChars = characters(c);
    const int capital = (!cChars.isEmpty() && characterIsUpperCase(cChars.front())) ? 1 : 0;
    return {std::nullopt, *like + capital};
}

}  // namespace

bool operator==(const Rule& a, const Rule& b) {
    return text::equal(a.mistake, b.mistake) && text::equal(a.correction, b.correction);
}

// Marks go before the split, so a word made only of them leaves no piece. Punctuation stays on its
// word, which lets an added comma show up as a run; side trims it later.
QStringList words(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar ch : text)
        if (!isDirectionalMark(ch.unicode())) cleaned += ch;
    return splitAtWhitespace(cleaned);
}

// Evens out only spacing and case. Punctuation stays, so "e-mail" and "email" are different
// phrases.
QString normalizedPhrase(const QString& phrase) {
    QStringList ws = splitAtWhitespace(phrase);
    for (QString& w : ws) w = text::lowercased(w);
    return ws.join(u' ');
}

std::vector<Run> diffRuns(const QStringList& before, const QStringList& after) {
    const qsizetype nb = before.size(), na = after.size();
    QStringList b = before, a = after;
    for (QString& w : b) w = text::canonical(w);
    for (QString& w : a) w = text::canonical(w);
    // L[i][j]: longest common subsequence of b[i...] and a[j...].
    std::vector<int> table(std::size_t((nb + 1) * (na + 1)), 0);
    auto L = [&](qsizetype i, qsizetype j) -> int& { return table[std::size_t(i * (na + 1) + j)]; };
    for (qsizetype i = nb - 1; i >= 0; --i)
        for (qsizetype j = na - 1; j >= 0; --j)
            L(i, j) = b[i] == a[j] ? L(i + 1, j + 1) + 1 : std::max(L(i + 1, j), L(i, j + 1));

    std::vector<std::pair<qsizetype, qsizetype>> pairs;
    // Walks forward along one longest subsequence. On a tie the word of `before` is skipped first,
    // so the same input gives the same runs.
    for (qsizetype i = 0, j = 0; i < nb && j < na;) {
        if (b[i] == a[j]) {
            pairs.emplace_back(i++, j++);
        } else if (L(i + 1, j) >= L(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    // A pair just past both ends closes the last run; without it, changes after the final match
    // would be lost.
    pairs.emplace_back(nb, na);

    std::vector<Run> runs;
    qsizetype pb = 0, pa = 0;
    for (const auto& [i, j] : pairs) {
        // pb and pa stand just after the previous match, so any gap up to this one is a run. One
        // of its ranges may be empty, for a pure addition or removal.
        if (i > pb || j > pa) runs.push_back(Run{{pb, i}, {pa, j}});
        pb = i + 1;
        pa = j + 1;
    }
    return runs;
}

// The whole run comes first, so there is at least one pair and its refusal is the first one seen.
// With unequal counts the last and first k words are tried as well, k being the shorter count.
std::vector<std::pair<QString, QString>> candidates(const Run& run, const QStringList& before, const QStringList& after) {
    std::vector<std::pair<QString, QString>> out;
    out.emplace_back(side(before, run.before.lower, run.before.upper), side(after, run.after.lower, run.after.upper));
    const qsizetype nb = run.before.upper - run.before.lower, na = run.after.upper - run.after.lower;
    if (nb > 0 && na > 0 && nb != na) {
        const qsizetype k = std::min(nb, na);
        // Trimming can make pairs coincide: "- sara" against "Sarah" gives "sara" and "Sarah" both
        // for the whole run and for its last word.
        auto known = [&](const std::pair<QString, QString>& p) {
            return std::any_of(out.begin(), out.end(), [&](const auto& q) {
                return text::equal(p.first, q.first) && text::equal(p.second, q.second);
            });
        };
        const std::pair<QString, QString> last{side(before, run.before.upper - k, run.before.upper),
                                               side(after, run.after.upper - k, run.after.upper)};
        if (!known(last)) out.push_back(last);
        const std::pair<QString, QString> first{side(before, run.before.lower, run.before.lower + k),
                                                side(after, run.after.lower, run.after.lower + k)};
        if (!known(first)) out.push_back(first);
    }
    return out;
}

std::optional<int> likeness(const QString& x, const QString& y) {
    if (text::equal(x, y)) return 3;
    const QStringList cx = canonicalCharacters(x), cy = canonicalCharacters(y);
    const qsizetype d = levenshtein(cx, cy);
    const qsizetype n = std::max(cx.size(), cy.size());
    // The bound is exclusive: below 6 characters one edit passes, from 6 to 9 two, from 10 on
    // three.
    const qsizetype allowed = n < 6 ? 2 : (n < 10 ? 3 : 4);
    if (d < allowed) return 2;
    // The codes may differ in one place. Two texts without letters would both give an empty code
    // and match here; judge refuses such pairs beforehand.
    if (levenshtein(soundex(x), soundex(y)) < 2) return 1;
    return std::nullopt;
}

// Expects lower-case input, as digit knows only lower-case ASCII letters; other letters count like
// vowels.
QString soundex(const QString& x) {
    QStringList letters;
    for (const QString& ch : characters(x))
        if (characterIsLetter(ch)) letters << ch;
    if (letters.isEmpty()) return {};
    auto digit = [](const QString& letter) -> char {
        if (letter.size() != 1) return 0;
        switch (letter.at(0).unicode()) {
        case 'b': case 'f': case 'p': case 'v': return '1';
        case 'c': case 'g': case 'j': case 'k': case 'q': case 's': case 'x': case 'z': return '2';
        case 'd': case 't': return '3';
        case 'l': return '4';
        case 'm': case 'n': return '5';
        case 'r': return '6';
        default: return 0;
        }
    };
    QString code = text::uppercased(letters.front());
    // Starting from the first letter's digit drops a second letter of the same group: in "pfister"
    // the f adds nothing after the p.
    char previous = digit(letters.front());
    for (qsizetype i = 1; i < letters.size() && code.size() < 4; ++i) {
        const QString& letter = letters[i];
        const char d = digit(letter);
        if (d && d != previous) code += QChar(d);
        // A vowel resets previous, so equal digits around it both count; h and w leave it, so the
        // s and c of "ashcraft" give a single 2.
        if (letter != u"h" && letter != u"w") previous = d;
    }
    while (code.size() < 4) code += u'0';
    return code;
}

Attempt learn(const QString& dictated, const QString& edited, const QSet<QString>& knownPhrases) {
    if (text::equal(dictated, edited)) return {Refusal::unchanged, std::nullopt, std::nullopt};
    const QStringList b = words(dictated), a = words(edited);
    if (b.size() > kMaxWords || a.size() > kMaxWords) return {Refusal::tooManyWords, std::nullopt, std::nullopt};

    const std::vector<Run> all = diffRuns(b, a);
    std::vector<Run> runs;
    for (const Run& r : all) {
        // Words added before or after everything dictated correct nothing. An addition in the
        // middle stays and is refused by judge, which gives the attempt its pair.
        const bool onlyAddedAtAnEnd = r.before.isEmpty() && (r.before.lower == 0 || r.before.lower == b.size());
        if (!onlyAddedAtAnEnd) runs.push_back(r);
    }
    // No runs at all means the words agree and only spacing or directional marks differ.
    if (runs.empty())
        return {all.empty() ? Refusal::unchanged : Refusal::addedOrRemoved, std::nullopt, std::nullopt};

    struct Accepted {
        Rule rule;
        int score;
        qsizetype correctionLength;
    };
    std::vector<Accepted> accepted;
    std::optional<Attempt> firstRefusal;
    const QSet<QString>* knownCanonical = nullptr;
    QSet<QString> knownCanonicalStore;
    for (const Run& run : runs) {
        for (const auto& [m, c] : candidates(run, b, a)) {
            const Judged j = judge(m, c, knownPhrases, knownCanonical, knownCanonicalStore);
            if (j.refusal) {
                if (!firstRefusal) firstRefusal = Attempt{*j.refusal, m, c};
            } else {
                accepted.push_back({Rule{m, c}, j.score, text::characterCount(c)});
            }
        }
    }
    // firstRefusal is set here: runs is not empty, each run gives at least one pair, and each pair
    // is either accepted or refused.
    if (accepted.empty()) return *firstRefusal;
    // The stable sort keeps pairs of equal score and length in text order.
    std::stable_sort(accepted.begin(), accepted.end(), [](const Accepted& x, const Accepted& y) {
        if (x.score != y.score) return x.score > y.score;
        return x.correctionLength > y.correctionLength;
    });
    std::vector<Rule> rules;
    for (std::size_t i = 0; i < accepted.size() && i < 3; ++i) rules.push_back(accepted[i].rule);
    Attempt attempt{rules, rules.front().mistake, rules.front().correction};
    return attempt;
}

Outcome learnOutcome(const QString& dictated, const QString& edited, const QSet<QString>& knownPhrases) {
    return learn(dictated, edited, knownPhrases).outcome;
}

}  // namespace CorrectionRule

namespace {
// Serves both directions, so a name read back gives the value it was written for.
constexpr std::array<std::pair<CorrectionRule::Refusal, const char16_t*>, 11> kRefusalNames{{
    {CorrectionRule::Refusal::unchanged, u"unchanged"},
    {CorrectionRule::Refusal::severalEdits, u"severalEdits"},
    {CorrectionRule::Refusal::addedOrRemoved, u"addedOrRemoved"},
    {CorrectionRule::Refusal::tooManyWords, u"tooManyWords"},
    {CorrectionRule::Refusal::tooShort, u"tooShort"},
    {CorrectionRule::Refusal::tooLong, u"tooLong"},
    {CorrectionRule::Refusal::notWords, u"notWords"},
    {CorrectionRule::Refusal::punctuationOnly, u"punctuationOnly"},
    {CorrectionRule::Refusal::caseOnly, u"caseOnly"},
    {CorrectionRule::Refusal::notSoundAlike, u"notSoundAlike"},
    {CorrectionRule::Refusal::alreadyKnown, u"alreadyKnown"},
}};
}  // namespace

QString CorrectionRule::toString(CorrectionRule::Refusal refusal) {
    for (const auto& [r, name] : kRefusalNames)
        if (r == refusal) return QString::fromUtf16(name);
    return {};
}

std::optional<CorrectionRule::Refusal> CorrectionRule::enumFromString(QStringView text, std::type_identity<CorrectionRule::Refusal>) {
    for (const auto& [r, name] : kRefusalNames)
        if (text == QStringView(name)) return r;
    return std::nullopt;
}

}  // namespace orvelle

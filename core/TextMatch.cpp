/*
 * Finds a needle at the end of the text before the caret, exactly or nearly, and reports where it
 * lies in the original field. Both sides are reduced to a plain form that keeps a source offset
 * for each unit, so a match can be translated back. trailingRange() normalises a tail of the
 * field, tries an exact suffix and then, if fuzzy matching is allowed, scores windows that start
 * at words and share one end. Edit distance scores the shorter windows, word overlap the longer.
 * Word lists and maps hold views, so the normalised text must outlive them.
 */
#include "core/TextMatch.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace orvelle::TextMatch {

namespace {

// Edit distance costs the product of both lengths and is run once per window, so beyond this many
// units word overlap takes over.
constexpr qsizetype kEditDistanceLimit = 300;

// Enough for normalised text, where tabs, the listed wide or fixed spaces and the other line
// breaks have already become one of these two.
bool isSpaceOrLineFeed(char16_t u) { return u == u' ' || u == u'\n'; }

std::u16string_view trimSpacesAndLineFeeds(std::u16string_view s) {
    while (!s.empty() && isSpaceOrLineFeed(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceOrLineFeed(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// Keeps units and offsets in step, with one closing offset equal to the source length so that the
// end of the text can be translated too. With folding, "A", U+00A0, space, "b" gives the units "a
// b" and the offsets {0, 1, 3, 4}. Folding covers ASCII letters alone.
Normalized normalized(QStringView source, bool foldCase) {
    Normalized out;
    const qsizetype n = source.size();
    out.units.reserve(std::size_t(n));
    out.offsets.reserve(std::size_t(n) + 1);
    auto put = [&](char16_t u, qsizetype offset) {
        // The first space of a run keeps its offset. Dropped marks write nothing, so spaces on
        // both sides of one still collapse. Line feeds are not collapsed.
        if (u == u' ' && !out.units.empty() && out.units.back() == u' ') return;  // runs of spaces collapse
        out.units.push_back(u);
        out.offsets.push_back(offset);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = source[i].unicode();
        switch (u) {
        case 0x0009: case 0x00A0: case 0x2007: case 0x2009: case 0x202F: case 0x3000:
            put(u' ', i);
            break;
        case 0x000B: case 0x000C: case 0x2028: case 0x2029:
            put(u'\n', i);
            break;
        case 0x000D:
            if (i + 1 < n && source[i + 1].unicode() == u'\n') ++i;  // CRLF is one line feed
            put(u'\n', i);
            break;
        case 0x0060: case 0x00B4: case 0x2018: case 0x2019: case 0x201A: case 0x2032:
            put(u'\'', i);
            break;
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
            put(u'-', i);
            break;
        case 0x201C: case 0x201D: case 0x201E: case 0x2033:
            put(u'"', i);
            break;
        case 0x2026:
            // One source unit becomes three, all with the same offset, so an ellipsis matches
            // three typed dots.
            put(u'.', i);
            put(u'.', i);
            put(u'.', i);
            break;
        case 0x200E: case 0x200F: case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E:
        case 0x2066: case 0x2067: case 0x2068: case 0x2069:
            break;  // directional marks are dropped
        default:
            put((foldCase && u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u, i);
        }
    }
    out.offsets.push_back(n);
    return out;
}

// Case still counts here, as folding is off. Blanks at the ends are ignored, while a line feed
// inside one text does not match a space in the other.
bool equivalent(const QString& a, const QString& b) {
    const Normalized na = normalized(a, false), nb = normalized(b, false);
    return trimSpacesAndLineFeeds(na.units) == trimSpacesAndLineFeeds(nb.units);
}

// Levenshtein distance in UTF-16 units, kept to two rows: prev[j] is the cost of turning the part
// of a handled so far into the first j units of b. "kitten" against "sitting" gives 3.
qsizetype editDistance(std::u16string_view a, std::u16string_view b) {
    if (a.empty()) return qsizetype(b.size());
    if (b.empty()) return qsizetype(a.size());
    std::vector<qsizetype> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = qsizetype(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = qsizetype(i);
        const char16_t ai = a[i - 1];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const qsizetype sub = prev[j - 1] + (ai == b[j - 1] ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, sub});
        }
        std::swap(prev, cur);
    }
    // The last swap has moved the finished row into prev.
    return prev[b.size()];
}

std::vector<std::u16string_view> words(std::u16string_view units) {
    std::vector<std::u16string_view> out;
    std::size_t start = 0;
    // Going one step past the end closes the last word without a separate case. Neighbouring
    // separators leave i equal to start, so no empty word is stored.
    for (std::size_t i = 0; i <= units.size(); ++i) {
        if (i == units.size() || isSpaceOrLineFeed(units[i])) {
            if (i > start) out.push_back(units.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Twice the shared words over the total of both lists, from 0 to 1 and blind to order. Each
// occurrence can be matched once: "a a b" against "a b b" shares one a and one b, which gives 4/6.
double wordOverlap(const std::vector<std::u16string_view>& a, const std::vector<std::u16string_view>& b) {
    if (a.empty() && b.empty()) return 1;
    if (a.empty() || b.empty()) return 0;
    std::unordered_map<std::u16string_view, int> available;
    for (auto w : a) ++available[w];
    int common = 0;
    for (auto w : b) {
        auto it = available.find(w);
        if (it != available.end() && it->second > 0) {
            --it->second;
            ++common;
        }
    }
    return 2.0 * common / double(a.size() + b.size());
}

namespace {

// The normalised text before the caret, from a point far enough back to hold every window the search can
// look at. Normalising from a later start gives the same units, except that the first one may be a space
// the full text would have collapsed into the one before it; `needed` units after that first one are enough.
struct Tail {
    Normalized form;
    qsizetype sourceStart = 0;  // where in the field the form starts
    qsizetype end = 0;          // form length without trailing spaces and line feeds
};

Tail tailBeforeCaret(QStringView beforeCaret, qsizetype needed) {
    // Collapsed spaces and dropped marks can make the form much shorter than its source, so the
    // first span is generous and doubles until enough units remain. The loop ends at the latest
    // when the tail reaches the start of the field.
    qsizetype span = 2 * needed + 64;
    for (;;) {
        Tail t;
        t.sourceStart = std::max<qsizetype>(0, beforeCaret.size() - span);
        t.form = normalized(beforeCaret.mid(t.sourceStart), true);
        t.end = qsizetype(t.form.units.size());
        while (t.end > 0 && isSpaceOrLineFeed(t.form.units[std::size_t(t.end - 1)])) --t.end;
        // More than needed, not just as many, because the first unit may be a space that the full
        // text would not have.
        if (t.sourceStart == 0 || t.end > needed) return t;
        span *= 2;
    }
}

// Word-overlap scores of windows that grow leftwards from a fixed end, one word at a time.
class GrowingOverlap {
public:
    GrowingOverlap(std::u16string_view units, qsizetype end, const std::vector<std::u16string_view>& needleWords)
        : units_(units), from_(end), needleWords_(qsizetype(needleWords.size())) {
        for (auto w : needleWords) ++needle_[w];
    }
    // The score of the window [start, end); starts must come in decreasing order, each at a word start.
    double scoreFrom(qsizetype start) {
        // Only the words between the new start and the previous one are counted, so all the
        // windows together cost a single pass over the text. A start inside a word would split it
        // and spoil the counts.
        for (auto w : words(units_.substr(std::size_t(start), std::size_t(from_ - start)))) {
            ++windowWords_;
            // An occurrence is shared only while the window has held fewer of that word than the
            // needle has; further repeats lengthen the window and lower the score.
            if (window_[w]++ < needleCount(w)) ++common_;
        }
        from_ = start;
        if (needleWords_ == 0 && windowWords_ == 0) return 1;
        if (needleWords_ == 0 || windowWords_ == 0) return 0;
        return 2.0 * double(common_) / double(needleWords_ + windowWords_);
    }

private:
    int needleCount(std::u16string_view w) const {
        auto it = needle_.find(w);
        return it == needle_.end() ? 0 : it->second;
    }
    std::u16string_view units_;
    qsizetype from_;
    qsizetype needleWords_;
    qsizetype windowWords_ = 0;
    qsizetype common_ = 0;
    std::unordered_map<std::u16string_view, int> needle_, window_;
};

}  // namespace

// Gives nullopt for a caret outside the field, a needle or text with nothing but blanks, or no
// acceptable match. For needle "hello" and field "say Hello  " with the caret at 11, the form ends
// at unit 9 once trimmed, the suffix starts at 4, and the range is built from offsets 4 and 9.
std::optional<UnitRange> trailingRange(const QString& needle, qsizetype caret, const QString& field, bool fuzzy) {
    if (caret < 0 || field.size() < caret) return std::nullopt;
    const Normalized needleForm = normalized(needle, true);
    const std::u16string_view s = trimSpacesAndLineFeeds(needleForm.units);
    const qsizetype len = qsizetype(s.size());
    if (len == 0) return std::nullopt;

    // The longest window the fuzzy search can try; the tail is requested one unit longer so that
    // the unit before such a window can be inspected. A needle of 8 units gives 11, and so 12
    // needed.
    const qsizetype longest = std::max(len, qsizetype(std::floor(1.25 * double(len))) + 1);
    const Tail tail = tailBeforeCaret(QStringView(field).left(caret), longest + 1);
    const std::u16string_view units = tail.form.units;
    const qsizetype end = tail.end;
    if (end == 0) return std::nullopt;
    auto range = [&](qsizetype start) {
        return UnitRange{tail.sourceStart + tail.form.offsets[std::size_t(start)],
                         tail.sourceStart + tail.form.offsets[std::size_t(end)]};
    };
    const bool fromFieldStart = tail.sourceStart == 0;

    // The exact suffix need not start at a word, unlike the fuzzy windows: "cat" is found at the
    // end of "concat".
    if (end >= len && units.substr(std::size_t(end - len), std::size_t(len)) == s) return range(end - len);
    if (!fuzzy) return std::nullopt;

    // Windows of 0.75 to 1.25 times the needle's length, ending where the text before the caret ends.
    const qsizetype minLength = std::max<qsizetype>(1, qsizetype(std::floor(0.75 * double(len))));
    const qsizetype maxLength = std::min<qsizetype>(qsizetype(std::floor(1.25 * double(len))) + 1, end);
    // The text before the caret is shorter than the smallest window.
    if (maxLength < minLength) return std::nullopt;

    std::optional<qsizetype> bestStart;
    double bestScore = 0;
    std::optional<GrowingOverlap> overlap;
    std::vector<std::u16string_view> needleWords;
    for (qsizetype length = minLength; length <= maxLength; ++length) {
        const qsizetype start = end - length;
        // The first unit of a tail cut from the middle of the field may lie inside a word, so it
        // counts as a word start only when the tail begins with the field.
        const bool wordStart = start == 0 ? fromFieldStart : isSpaceOrLineFeed(units[std::size_t(start - 1)]);
        if (!wordStart) continue;
        const std::u16string_view window = units.substr(std::size_t(start), std::size_t(length));
        double score = 0;
        // One search can use both measures: for a needle of 280 units, windows up to 300 go by
        // edit distance and longer ones by overlap. Both give scores up to 1, so they compete
        // directly.
        if (len > kEditDistanceLimit || length > kEditDistanceLimit) {
            if (!overlap) {
                needleWords = words(s);
                // Built at the first long window. Lengths grow and the end is fixed, so starts
                // arrive in the decreasing order that scoreFrom() requires.
                overlap.emplace(units, end, needleWords);
            }
            score = overlap->scoreFrom(start);
            if (score < 0.85) continue;
        } else {
            const qsizetype d = editDistance(s, window);
            const qsizetype longer = std::max(len, length);
            // About 15 percent of the longer side, rounded, and at least one edit. "their house"
            // against "there house" has 11 units on both sides: 1.65 rounds to 2, the distance is
            // 2, and the score is 1 - 2/11, about 0.82.
            qsizetype allowed = qsizetype(std::floor(0.15 * double(longer) + 0.5));
            if (allowed == 0) allowed = 1;
            if (d > allowed) continue;
            score = 1.0 - double(d) / double(longer);
        }
        // Starting from 0 also rules out a score of 0, such as a single letter matched against a
        // different one.
        if (score > bestScore) {  // ties keep the shorter window
            bestScore = score;
            bestStart = start;
        }
    }
    if (!bestStart) return std::nullopt;
    return range(*bestStart);
}

}  // namespace orvelle::TextMatch

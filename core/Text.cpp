/*
 * Compares, maps and cuts user text on top of ICU. Comparison and hashing go through canonical(),
 * with a cheap scan that lets text wholly below U+0300 skip normalisation. The case functions
 * share one loop that maps a scalar at a time, and the cutting functions rest on
 * characterBoundaries(), whose entries are UTF-16 offsets. The one state kept between calls is a
 * break iterator per thread. When ICU reports an error, the code falls back to Qt's normaliser,
 * the unmapped text or scalar boundaries.
 */
#include "core/Text.h"

#include <QHash>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>

namespace orvelle::text {

namespace {

// Below U+0300 no character decomposes or combines with its neighbour, so such texts are already NFC.
bool belowCombining(const QString& s) {
    // Surrogates lie above this limit too, so testing single units is enough.
    for (QChar c : s)
        if (c.unicode() >= 0x300) return false;
    return true;
}

// Borrows the string's own buffer, so the pointer holds only while s lives unchanged.
const UChar* u16(const QString& s) { return reinterpret_cast<const UChar*>(s.utf16()); }

// Applies an ICU full mapping to each scalar on its own, so that no context rule (final sigma) applies.
template <typename Map>
QString mapScalars(const QString& s, Map map) {
    QString out;
    // Only a first guess: a full mapping can lengthen the text, as "ß" becomes "SS".
    out.reserve(s.size());
    UChar buf[32];
    const auto n = s.size();
    for (qsizetype i = 0; i < n;) {
        char32_t c = s.at(i).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            len = 2;
        }
        // ASCII other than letters has no case mapping, so it skips the ICU call.
        if (c < 0x80 && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z')) {
            out.append(s.at(i));
        } else {
            UErrorCode status = U_ZERO_ERROR;
            // ICU sees one scalar and no neighbours, so a capital sigma at the end of a word
            // becomes σ, not ς. A lone surrogate is passed as a single unit.
            const int32_t got = map(buf, 32, u16(s) + i, int32_t(len), &status);
            if (U_SUCCESS(status) && got <= 32)
                out.append(reinterpret_cast<const QChar*>(buf), got);
            else
                out.append(s.mid(i, len));
        }
        i += len;
    }
    return out;
}

class CharacterIterator {
public:
    CharacterIterator() {
        UErrorCode status = U_ZERO_ERROR;
        iter_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A null iterator is the failure signal that characterIterator() passes on.
        if (U_FAILURE(status)) iter_.reset();
    }
    icu::BreakIterator* get() { return iter_.get(); }

private:
    std::unique_ptr<icu::BreakIterator> iter_;
};

// The iterator refers to holder, and holder to the buffer of s, so the caller must keep both alive
// until its walk is over. The iterator is shared within the thread: a second call moves it to
// another text, so walks cannot be interleaved.
icu::BreakIterator* characterIterator(const QString& s, icu::UnicodeString& holder) {
    thread_local CharacterIterator it;
    if (!it.get()) return nullptr;
    holder = icu::UnicodeString(false, u16(s), int32_t(s.size()));  // read-only alias, no copy
    it.get()->setText(holder);
    return it.get();
}

}  // namespace

bool equal(const QString& a, const QString& b) {
    if (a == b) return true;
    // Both texts are already NFC here and their units differ, so they cannot be equivalent.
    if (belowCombining(a) && belowCombining(b)) return false;
    return canonical(a) == canonical(b);
}

QString canonical(const QString& s) {
    if (belowCombining(s)) return s;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return s.normalized(QString::NormalizationForm_C);
    const icu::UnicodeString source(false, u16(s), int32_t(s.size()));  // read-only alias, no copy
    // Text already in NFC, the usual case, costs one scan; otherwise only the part after the longest
    // prefix that is surely NFC is normalised, in time linear in its length.
    const int32_t settled = nfc->spanQuickCheckYes(source, status);
    if (U_FAILURE(status)) return s.normalized(QString::NormalizationForm_C);
    if (settled == source.length()) return s;
    // The settled prefix is copied and the rest normalised onto it, with ICU composing across the
    // join. For "abce" + U+0301 the prefix is "abc", and the result is "abcé", four units.
    icu::UnicodeString out(source, 0, settled);
    nfc->normalizeSecondAndAppend(out, source.tempSubString(settled), status);
    if (U_FAILURE(status)) return s.normalized(QString::NormalizationForm_C);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

// Hashing the NFC form gives texts that equal() accepts the same hash; hashing the raw units would
// break that.
std::size_t canonicalHash(const QString& s) { return qHash(canonical(s)); }

bool isWhiteSpace(char32_t scalar) { return u_hasBinaryProperty(UChar32(scalar), UCHAR_WHITE_SPACE); }

QString trimmed(const QString& s) {
    // In a text of white space alone the first loop runs to the end, the second does nothing, and
    // the result is empty.
    qsizetype start = 0, end = s.size();
    // White_Space scalars all lie in the Basic Multilingual Plane, so unit-wise tests suffice.
    while (start < end && isWhiteSpace(s.at(start).unicode())) ++start;
    while (end > start && isWhiteSpace(s.at(end - 1).unicode())) --end;
    return (start == 0 && end == s.size()) ? s : s.mid(start, end - start);
}

QString lowercased(const QString& s) {
    return mapScalars(s, [](UChar* dst, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
        // The empty locale is ICU's root, which keeps the Turkish i rules out whatever the system
        // locale is.
        return u_strToLower(dst, cap, src, len, "", st);
    });
}

QString uppercased(const QString& s) {
    return mapScalars(s, [](UChar* dst, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
        return u_strToUpper(dst, cap, src, len, "", st);
    });
}

QString caseFolded(const QString& s) {
    return mapScalars(s, [](UChar* dst, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
        return u_strFoldCase(dst, cap, src, len, U_FOLD_CASE_DEFAULT, st);
    });
}

bool equalIgnoringCase(const QString& a, const QString& b) {
    if (a == b) return true;
    // Folding can undo composition, so NFC is needed again afterwards. U+01F0 folds to "j" +
    // U+030C, as does "J" + U+030C; the outer call composes both back to U+01F0.
    return canonical(caseFolded(canonical(a))) == canonical(caseFolded(canonical(b)));
}

std::vector<qsizetype> characterBoundaries(const QString& s) {
    // The walk below yields only the ends of characters, so the leading 0 is put in by hand. "e" +
    // U+0301 + "x" gives {0, 2, 3}.
    std::vector<qsizetype> out{0};
    if (s.isEmpty()) return out;
    icu::UnicodeString holder;
    icu::BreakIterator* it = characterIterator(s, holder);
    if (!it) {  // no break data: fall back to scalars
        for (qsizetype i = 0; i < s.size();) {
            i += (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
            out.push_back(i);
        }
        return out;
    }
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) out.push_back(p);
    return out;
}

qsizetype characterCount(const QString& s) {
    if (s.isEmpty()) return 0;
    // Printable ASCII without CR: one character per unit.
    bool simple = true;
    // CR is excluded because CR LF counts as one character, which a count of units would make two.
    for (QChar c : s)
        if (c.unicode() >= 0x7f || c.unicode() == '\r') {
            simple = false;
            break;
        }
    if (simple) return s.size();
    return qsizetype(characterBoundaries(s).size()) - 1;
}

QString prefixCharacters(const QString& s, qsizetype n) {
    if (n <= 0) return {};
    const auto b = characterBoundaries(s);
    // There is one boundary more than there are characters, so b[n] is the end of the nth one. The
    // test keeps that index in range.
    if (qsizetype(b.size()) - 1 <= n) return s;
    return s.left(b[std::size_t(n)]);
}

QString suffixCharacters(const QString& s, qsizetype n) {
    if (n <= 0) return {};
    const auto b = characterBoundaries(s);
    const auto count = qsizetype(b.size()) - 1;
    if (count <= n) return s;
    // With 5 characters and n = 2 the cut falls at b[3], the start of the fourth.
    return s.mid(b[std::size_t(count - n)]);
}

char32_t firstScalar(QStringView s) {
    // A text that begins with U+0000 also gives 0, so the result alone does not prove the text
    // empty.
    if (s.isEmpty()) return 0;
    const QChar c = s.at(0);
    if (c.isHighSurrogate() && s.size() > 1 && s.at(1).isLowSurrogate()) return QChar::surrogateToUcs4(c, s.at(1));
    if (c.isSurrogate()) return 0xFFFD;
    return c.unicode();
}

}  // namespace orvelle::text

#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

// User text follows one set of rules everywhere: equality is canonical equivalence, "whitespace" is the
// Unicode White_Space set, case mapping is per scalar and locale-free, and "characters" are extended
// grapheme clusters. Indexes stay UTF-16 units, as QString has them.
namespace orvelle::text {

// Canonical equivalence: "é" (one scalar) equals "e" + U+0301.
bool equal(const QString& a, const QString& b);
// The NFC form, the key under which canonically equivalent texts meet (hashing, maps, sets).
QString canonical(const QString& s);
std::size_t canonicalHash(const QString& s);

// The White_Space property of one scalar (category Z*, U+0009-U+000D, U+0085).
bool isWhiteSpace(char32_t scalar);
// Drops White_Space scalars at both ends.
QString trimmed(const QString& s);

// Per-scalar, locale-free case mapping (full mappings such as "ß" -> "SS"; no Turkish i, no final sigma).
QString lowercased(const QString& s);
QString uppercased(const QString& s);
// Full case folding, for comparisons "ignoring case".
QString caseFolded(const QString& s);
bool equalIgnoringCase(const QString& a, const QString& b);

// Extended grapheme clusters ("characters" as a person counts them).
// Boundaries in UTF-16 offsets: 0, the end of each character, ..., s.size(); {0} for an empty text.
std::vector<qsizetype> characterBoundaries(const QString& s);
qsizetype characterCount(const QString& s);
// The first / last n characters (the whole text when it has fewer).
QString prefixCharacters(const QString& s, qsizetype n);
QString suffixCharacters(const QString& s, qsizetype n);

// The first scalar of a text (U+FFFD for a lone surrogate), or 0 for an empty text.
char32_t firstScalar(QStringView s);

}  // namespace orvelle::text

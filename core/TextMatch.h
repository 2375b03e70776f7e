#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// A half-open range of UTF-16 offsets into a field's text; empty is a caret.
struct UnitRange {
    qsizetype lower = 0;
    qsizetype upper = 0;
    qsizetype length() const { return upper - lower; }
    bool isEmpty() const { return lower == upper; }
    friend bool operator==(const UnitRange&, const UnitRange&) = default;
};

// Recognises text in a field regardless of typographic variants, spacing, directional marks and
// (optionally) ASCII case.
namespace TextMatch {

struct Normalized {
    std::u16string units;
    std::vector<qsizetype> offsets;  // source offset of each unit, then the source length
};

Normalized normalized(QStringView source, bool foldCase);
// Equal normalised forms (no case folding), ignoring leading and trailing spaces and line feeds.
bool equivalent(const QString& a, const QString& b);
// Where text matching `needle` ends just before `caret` in `field` (trailing spaces and line feeds before
// the caret are skipped); exact, or with `fuzzy` also a close window starting at a word start.
std::optional<UnitRange> trailingRange(const QString& needle, qsizetype caret, const QString& field, bool fuzzy);

qsizetype editDistance(std::u16string_view a, std::u16string_view b);
std::vector<std::u16string_view> words(std::u16string_view units);
double wordOverlap(const std::vector<std::u16string_view>& a, const std::vector<std::u16string_view>& b);

}  // namespace TextMatch

}  // namespace orvelle

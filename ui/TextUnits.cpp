/*
 * Splits, compares and trims text. The suffix functions work on whole characters rather than
 * UTF-16 units, so a combining mark is not torn from its base.
 */
#include "ui/TextUnits.h"

#include "core/Text.h"

namespace orvelle::ui::TextUnits {

QStringList characters(const QString& text) {
    QStringList out;
    const auto bounds = text::characterBoundaries(text);
    // Each pair of neighbouring boundaries encloses one character, so fewer than two boundaries
    // give an empty list.
    for (std::size_t i = 1; i < bounds.size(); ++i) out.append(text.mid(bounds[i - 1], bounds[i] - bounds[i - 1]));
    return out;
}

qsizetype characterCount(const QString& text) { return text::characterCount(text); }

bool hasCharacterSuffix(const QString& text, const QString& suffix) {
    const QStringList a = characters(text);
    const QStringList b = characters(suffix);
    if (b.size() > a.size()) return false;
    // Aligns the ends: 5 characters against a suffix of 2 compares from index 3. An empty suffix
    // matches.
    const qsizetype offset = a.size() - b.size();
    for (qsizetype i = 0; i < b.size(); ++i)
        if (!text::equal(a[offset + i], b[i])) return false;
    return true;
}

QString dropCharacterSuffix(const QString& text, const QString& suffix) {
    return text::prefixCharacters(text, text::characterCount(text) - text::characterCount(suffix));
}

QString trimSpacesAndTabs(const QString& text) {
    // Testing single UTF-16 units is enough, since no space separator needs a surrogate pair.
    auto trimmable = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && trimmable(text[start])) ++start;
    while (end > start && trimmable(text[end - 1])) --end;
    return text.mid(start, end - start);
}

}  // namespace orvelle::ui::TextUnits

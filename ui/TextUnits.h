#pragma once

#include <QString>
#include <QStringList>

namespace orvelle::ui {

// Text counted in user-perceived characters (extended grapheme clusters), compared in canonical form.
namespace TextUnits {

// The characters of a text, each as its own string.
QStringList characters(const QString& text);
qsizetype characterCount(const QString& text);

// Whether `text` ends with `suffix` character for character, canonically equivalent forms comparing
// equal; a suffix whose first character is fused with the character before it in `text` does not match.
bool hasCharacterSuffix(const QString& text, const QString& suffix);
// `text` without as many trailing characters as `suffix` has (call after hasCharacterSuffix).
QString dropCharacterSuffix(const QString& text, const QString& suffix);

// Removes tabs and space separators (Unicode Zs) at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);

}  // namespace TextUnits

}  // namespace orvelle::ui

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvelle::settingsmodels {

// One spoken language the product knows, as the pickers and notices show it.
struct SpokenLanguage {
    QString id;                     // the service's code, two lower-case letters ("en")
    QString name;                   // English name
    std::optional<QString> native;  // its name in itself; none when that is the English name (ignoring case)
    QStringList styles;             // writing styles the user may choose, in display order

    friend bool operator==(const SpokenLanguage&, const SpokenLanguage&) = default;

    // The 31 languages, sorted by `name` in plain code-point order; built once.
    static const QList<SpokenLanguage>& catalogue();
    // The entry whose id equals the code exactly (letter case matters).
    static std::optional<SpokenLanguage> find(const QString& code);

    // The codes of the catalogue, in the order the product lists them before sorting.
    static const QStringList& codes();
    // Our own English names, so the catalogue does not drift with the locale data installed.
    static std::optional<QString> englishName(const QString& code);
    // The language's name in its own locale from ICU; none when ICU has no name for it.
    static std::optional<QString> nativeDisplayName(const QString& code);
    static QStringList stylesOf(const QString& code);
};

// The user's preferred languages as catalogue entries: the language part of each locale identifier, in
// order, each code once, codes without a catalogue entry skipped.
QList<SpokenLanguage> systemLanguages(const QStringList& localeIdentifiers);
// The desktop's preferred UI languages (LANGUAGE, then LC_ALL / LC_MESSAGES / LANG).
QStringList preferredLocaleIdentifiers();

}  // namespace orvelle::settingsmodels

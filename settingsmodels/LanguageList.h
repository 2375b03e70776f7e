#pragma once

#include "settingsmodels/SpokenLanguage.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvelle::settingsmodels {

// What one generic language picker and sheet need of a list of languages, so the same views edit the
// spoken languages and the translation targets.
class LanguageList {
public:
    virtual ~LanguageList() = default;
    virtual QList<SpokenLanguage> chosen() const = 0;
    virtual bool isChosen(const QString& code) const = 0;
    virtual bool canToggle(const QString& code) const = 0;
    virtual void toggle(const QString& code) = 0;
    // A language the user wants added once there is room for it.
    virtual std::optional<SpokenLanguage> waiting() const = 0;

    // Names joined as one phrase: "A", "A and B", "A, B and C".
    static QString phrase(const QStringList& names);
    // The spoken-catalogue entries of the codes, in order; codes without one are skipped.
    static QList<SpokenLanguage> entriesOf(const QStringList& codes);
    // The names of the codes' entries as one phrase.
    static QString summaryOf(const QStringList& codes);
    // A chosen code can go while another stays; a new one can come while there is room.
    static bool canToggleIn(const QStringList& codes, const QString& code);
    // The most languages either list takes by toggling.
    static constexpr qsizetype maximum = 5;
};

}  // namespace orvelle::settingsmodels

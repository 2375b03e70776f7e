#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace orvelle::settingsmodels {

// One language dictations and selections can be translated into.
struct TranslationLanguage {
    QString id;             // the service's code ("en")
    QString name;           // English name, used in the chip, the list and the status lines
    QString shortLabel;     // the code in capitals
    bool onDevice = false;  // true for the rows of the fixed catalogue

    friend bool operator==(const TranslationLanguage&, const TranslationLanguage&) = default;

    // The seven fixed rows, in display order.
    static const QList<TranslationLanguage>& catalogue();
    // A catalogue row, else a language made from the spoken-language catalogue, else none.
    static std::optional<TranslationLanguage> find(const QString& code);
};

}  // namespace orvelle::settingsmodels

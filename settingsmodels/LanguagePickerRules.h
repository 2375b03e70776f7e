#pragma once

#include "settingsmodels/LanguageList.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvelle::settingsmodels::LanguagePickerRules {

// The list order, computed when the picker comes on screen and then frozen: the waiting language, the
// chosen ones, then the rest of the catalogue.
QList<SpokenLanguage> order(const LanguageList& list);
// The query trimmed of spaces and tabs.
QString trimmedQuery(const QString& query);
// The entries of `order` whose name or native name contains the trimmed query, ignoring case (marks
// count); all of them for an empty query.
QList<SpokenLanguage> shown(const QList<SpokenLanguage>& order, const QString& query);
QString noMatchText(const QString& query);
// Shown while the waiting language is not chosen.
std::optional<QString> waitingHint(const LanguageList& list);

struct RowState {
    bool picked = false;
    bool enabled = false;
    bool operator==(const RowState&) const = default;
};
RowState rowState(const LanguageList& list, const QString& code);
// Chips carry a remove button only while at least two are chosen.
bool chipsRemovable(const LanguageList& list);

}  // namespace orvelle::settingsmodels::LanguagePickerRules

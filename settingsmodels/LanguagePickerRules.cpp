/*
 * Works out what a language picker shows from a LanguageList, without changing it. The row order
 * is built first, and shown then filters that result by the query, so rows keep their relative
 * places while the user types. The row states, the chips and the hint read the list as it is now,
 * so they have to be asked again after a toggle.
 */
#include "settingsmodels/LanguagePickerRules.h"

#include "core/Text.h"

namespace orvelle::settingsmodels::LanguagePickerRules {

QList<SpokenLanguage> order(const LanguageList& list) {
    QList<SpokenLanguage> result;
    if (auto w = list.waiting()) result.append(*w);
    result.append(list.chosen());
    // The contains check keeps the catalogue from repeating an entry already placed above.
    for (const SpokenLanguage& entry : SpokenLanguage::catalogue())
        if (!result.contains(entry)) result.append(entry);
    return result;
}

QString trimmedQuery(const QString& query) {
    qsizetype start = 0, end = query.size();
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && blank(query[start])) ++start;
    while (end > start && blank(query[end - 1])) --end;
    return query.mid(start, end - start);
}

QList<SpokenLanguage> shown(const QList<SpokenLanguage>& order, const QString& query) {
    const QString q = trimmedQuery(query);
    // A query of nothing but blanks ends up here too.
    if (q.isEmpty()) return order;
    const QString folded = text::caseFolded(q);
    QList<SpokenLanguage> result;
    for (const SpokenLanguage& e : order)
        if (text::caseFolded(e.name).contains(folded) || (e.native && text::caseFolded(*e.native).contains(folded)))
            result.append(e);
    return result;
}

QString noMatchText(const QString& query) {
    return QStringLiteral("No language called \u201C") + query + QStringLiteral("\u201D.");
}

std::optional<QString> waitingHint(const LanguageList& list) {
    const auto w = list.waiting();
    if (!w || list.isChosen(w->id)) return std::nullopt;
    return QStringLiteral("To add ") + w->name + QStringLiteral(", remove one of these first.");
}

RowState rowState(const LanguageList& list, const QString& code) {
    const bool picked = list.isChosen(code);
    // A picked row stays enabled even where canToggle says no, as it can for the last chosen
    // language.
    return {picked, picked || list.canToggle(code)};
}

bool chipsRemovable(const LanguageList& list) { return list.chosen().size() >= 2; }

}  // namespace orvelle::settingsmodels::LanguagePickerRules

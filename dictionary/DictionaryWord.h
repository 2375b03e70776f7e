#pragma once

#include "core/EnumText.h"
#include "services/DictionaryEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orvelle::dictionary {

// One dictionary word as the application shows it.
struct DictionaryWord {
    // Where a word came from; `other` keeps the service's text.
    struct Source {
        enum class Kind { slack, gmail, calendar, drive, dictation, systemLearned, userAdded, other };
        Kind kind = Kind::other;
        QString raw;  // only for `other`

        static Source of(Kind k) { return {k, {}}; }
        static Source other(QString text) { return {Kind::other, std::move(text)}; }
        // The service's source text, compared exactly.
        static Source fromService(const QString& text);
        bool operator==(const Source& o) const { return kind == o.kind && (kind != Kind::other || raw == o.raw); }
    };

    QString id;
    QString word;  // display text: the word, then " → replacement" or " ← heard-as"
    std::optional<QDateTime> lastUsed;
    Source source;
    std::optional<qint64> timesUsed;
    std::optional<QString> category;

    static DictionaryWord fromEntry(const services::DictionaryEntry& entry);
    bool operator==(const DictionaryWord&) const = default;
};

// Categories of the application and kinds of the service, translated exactly and only by this table:
// "People" ↔ "person", "Projects" ↔ "project", "Jargon" ↔ "jargon".
std::optional<QString> categoryForKind(const QString& kind);
std::optional<QString> kindForCategory(const std::optional<QString>& category);

// The orders the dictionary screen offers, in this order.
enum class DictionarySort { recent, mostUsed, alphabetical, added, kind };
inline constexpr DictionarySort allDictionarySorts[] = {DictionarySort::recent, DictionarySort::mostUsed,
                                                        DictionarySort::alphabetical, DictionarySort::added,
                                                        DictionarySort::kind};
QString toString(DictionarySort sort);
std::optional<DictionarySort> enumFromString(QStringView text, std::type_identity<DictionarySort>);
// The service's sort key and whether it is asked ascending.
QString serviceSortKey(DictionarySort sort);
bool isAscending(DictionarySort sort);

}  // namespace orvelle::dictionary

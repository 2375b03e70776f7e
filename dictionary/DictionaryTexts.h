#pragma once

#include "dictionary/DictionaryWord.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orvelle::dictionary {

// Every text and look rule of the dictionary views, as plain values.
namespace DictionaryTexts {

QString sourceLabel(const DictionaryWord::Source& source);
// "—" without a date, else the date in the locale's abbreviated form without the time, in the local time
// zone ("Jan 5, 2025" in en_US). Without a locale name, the user's.
QString lastUsedText(const std::optional<QDateTime>& lastUsed, const char* icuLocale = nullptr);
// "—" without a count, else the count and "×".
QString timesUsedText(const std::optional<qint64>& times);

// The mark drawn before a source label: a glyph name of the registry and its tint (pictures keep theirs).
struct SourceMark {
    QString glyph;
    QColor tint;
    bool operator==(const SourceMark&) const = default;
};
SourceMark sourceMark(const DictionaryWord::Source& source);

QString sortTitle(DictionarySort sort);
// One item of the filter menu: its title and the service value it sets (none clears the filter).
struct FilterItem {
    QString title;
    std::optional<QString> value;
};
QList<FilterItem> kindFilterItems();
QList<FilterItem> sourceFilterItems();

// The list area's message when the loaded list shows no word.
QString emptyMessage(const QString& search);

QString removeSelectedTitle(qsizetype n);
QString removeSelectedAccessibleName(qsizetype n);
QString confirmRemoveWordTitle(const QString& word);
QString confirmRemoveWordMessage(const QString& word);
QString confirmRemoveSelectedTitle(qsizetype n);
QString confirmRemoveSelectedMessage(qsizetype n);
QString removedWordToast(const QString& word);
QString removeWordFailedToast(const QString& word);
// The outcome of removing `total` words of which `failed` stayed: a done text when none failed.
QString removedWordsToast(qsizetype failed, qsizetype total);
QString tickAccessibleName(const QString& word, bool selected);
QString addedToast(const QString& word);

inline const QString refreshFailedToast = QStringLiteral("Couldn\u2019t refresh your Dictionary");
inline const QString requeryFailedToast = QStringLiteral("Couldn\u2019t change what your Dictionary shows");

}  // namespace DictionaryTexts

}  // namespace orvelle::dictionary

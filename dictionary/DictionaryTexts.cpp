/*
 * Turns plain values such as counts, words, sources and sort orders into the texts and icons that
 * the dictionary page and its toasts show. The functions keep no state and do not call the model,
 * so the same input gives the same text; the exception is the date, which also depends on the
 * default locale and time zone. The wording is fixed English, with separate singular forms where a
 * count can be one.
 */
#include "dictionary/DictionaryTexts.h"

#include "services/TextCapitalised.h"
#include "ui/Theme.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

namespace orvelle::dictionary::DictionaryTexts {

namespace {
// Shown in place of a value that is absent, as opposed to one that is zero.
const QString kDash = QStringLiteral("\u2014");
// The word goes in unchanged, spaces included. Joining with + instead of arg() means a word
// containing "%1" is never taken for a placeholder.
QString quoted(const QString& word) { return u'\u201C' + word + u'\u201D'; }
}  // namespace

QString sourceLabel(const DictionaryWord::Source& source) {
    using K = DictionaryWord::Source::Kind;
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // out a newly added kind.
    switch (source.kind) {
    case K::slack: return QStringLiteral("Slack");
    case K::gmail: return QStringLiteral("Gmail");
    case K::calendar: return QStringLiteral("Calendar");
    case K::drive: return QStringLiteral("Drive");
    case K::dictation: return QStringLiteral("Dictation");
    case K::systemLearned: return QStringLiteral("System Learned");
    case K::userAdded: return QStringLiteral("User Added");
    case K::other: break;
    }
    // A source without a kind of its own is shown under the raw name it came with, so "zoom"
    // becomes "Zoom".
    return services::capitalised(source.raw);
}

QString lastUsedText(const std::optional<QDateTime>& lastUsed, const char* icuLocale) {
    if (!lastUsed) return kDash;
    // A null locale name selects ICU's default locale; tests pass a name to get a fixed format.
    const icu::Locale locale = icuLocale ? icu::Locale(icuLocale) : icu::Locale::getDefault();
    // ICU hands over ownership of the formatter and may return null, in which case the date is
    // shown as a dash.
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!format) return kDash;
    icu::UnicodeString out;
    // ICU dates are doubles counting milliseconds since the Unix epoch, the same origin and unit
    // as Qt's value, so a cast is enough. The day shown is the one in the formatter's default time
    // zone.
    format->format(double(lastUsed->toMSecsSinceEpoch()), out);
    // Both libraries store UTF-16, so the buffer can be reinterpreted. The length is passed
    // because ICU's buffer need not end in a null character, and QString copies the data before
    // out goes away.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString timesUsedText(const std::optional<qint64>& times) {
    // Only a missing count gives the dash; a count of 0 is shown as "0×".
    if (!times) return kDash;
    return QString::number(*times) + u'\u00D7';
}

SourceMark sourceMark(const DictionaryWord::Source& source) {
    using K = DictionaryWord::Source::Kind;
    // The four logo marks carry a default-constructed colour, while the symbol marks name an ink
    // from the theme.
    switch (source.kind) {
    case K::slack: return {QStringLiteral("HomeLogoSlack"), {}};
    case K::gmail: return {QStringLiteral("HomeLogoGmail"), {}};
    case K::calendar: return {QStringLiteral("HomeLogoCalendar"), {}};
    case K::drive: return {QStringLiteral("HomeLogoDrive"), {}};
    case K::dictation: return {QStringLiteral("mic"), ui::Theme::inkStrong};
    case K::systemLearned: return {QStringLiteral("desktopcomputer"), ui::Theme::inkStrong};
    case K::userAdded: return {QStringLiteral("person"), ui::Theme::inkStrong};
    case K::other: break;
    }
    return {QStringLiteral("book"), ui::Theme::inkSubdued};
}

QString sortTitle(DictionarySort sort) {
    switch (sort) {
    case DictionarySort::recent: return QStringLiteral("Recently used");
    case DictionarySort::mostUsed: return QStringLiteral("Most used");
    case DictionarySort::alphabetical: return QStringLiteral("A to Z");
    case DictionarySort::added: return QStringLiteral("Recently added");
    // Leaves the switch for the final return, which also gives the function a result for a value
    // outside the enum.
    case DictionarySort::kind: break;
    }
    return QStringLiteral("Kind");
}

QList<FilterItem> kindFilterItems() {
    // The first part is the title shown, the second the value to filter by; nullopt stands for no
    // restriction. The two can differ, as with "People" and "person", so a title can be reworded
    // without touching its value.
    return {{QStringLiteral("All kinds"), std::nullopt},
            {QStringLiteral("People"), QStringLiteral("person")},
            {QStringLiteral("Projects"), QStringLiteral("project")},
            {QStringLiteral("Jargon"), QStringLiteral("jargon")}};
}

QList<FilterItem> sourceFilterItems() {
    return {{QStringLiteral("All sources"), std::nullopt},      {QStringLiteral("User added"), QStringLiteral("user")},
            {QStringLiteral("Dictation"), QStringLiteral("dictation")}, {QStringLiteral("Gmail"), QStringLiteral("gmail")},
            {QStringLiteral("Calendar"), QStringLiteral("calendar")},   {QStringLiteral("Drive"), QStringLiteral("drive")},
            {QStringLiteral("Slack"), QStringLiteral("slack")}};
}

QString emptyMessage(const QString& search) {
    // A search made only of spaces is not empty, so it gets the no-match text.
    if (!search.isEmpty()) return QStringLiteral("No words match ") + quoted(search) + u'.';
    return QStringLiteral("Nothing here yet. Words appear as Orvelle learns them, or add your own.");
}

QString removeSelectedTitle(qsizetype n) {
    return n > 0 ? QStringLiteral("Remove selected (%1)").arg(n) : QStringLiteral("Remove selected");
}

QString removeSelectedAccessibleName(qsizetype n) {
    // Zero has its own sentence, since a screen reader user would otherwise not learn why there is
    // nothing to remove.
    if (n == 0) return QStringLiteral("Remove selected words. Nothing is selected yet.");
    return n == 1 ? QStringLiteral("Remove the 1 selected word") : QStringLiteral("Remove the %1 selected words").arg(n);
}

QString confirmRemoveWordTitle(const QString& word) { return QStringLiteral("Remove ") + quoted(word) + u'?'; }

QString confirmRemoveWordMessage(const QString& word) {
    return QStringLiteral("Click on remove permanently deletes ") + quoted(word) +
           QStringLiteral(" and what Orvelle learned about it. You can add the word again.");
}

QString confirmRemoveSelectedTitle(qsizetype n) {
    // Only exactly one word takes the singular; any other count, zero included, is written out as
    // a number.
    return n == 1 ? QStringLiteral("Remove this word?") : QStringLiteral("Remove these %1 words?").arg(n);
}

QString confirmRemoveSelectedMessage(qsizetype n) {
    return n == 1 ? QStringLiteral("Click on remove permanently deletes the selected word and what Orvelle learned "
                                   "about it. You can add it again.")
                  : QStringLiteral("Click on remove permanently deletes the selected words and what Orvelle learned "
                                   "about them. You can add them again.");
}

QString removedWordToast(const QString& word) { return QStringLiteral("Removed ") + quoted(word); }

QString removeWordFailedToast(const QString& word) { return QStringLiteral("Couldn\u2019t remove ") + quoted(word); }

QString removedWordsToast(qsizetype failed, qsizetype total) {
    // Tested before the comparison with total, because for 0 of 0 both conditions hold and an
    // empty removal has to read as done.
    if (failed == 0) return total == 1 ? QStringLiteral("Word removed") : QStringLiteral("%1 words removed").arg(total);
    if (failed == total) return total == 1 ? QStringLiteral("Couldn\u2019t remove that word")
                                           : QStringLiteral("Couldn\u2019t remove those words");
    // Reached only when some words failed and others did not: 1 and 3 give "1 of 3 words couldn't
    // be removed".
    return QStringLiteral("%1 of %2 words couldn\u2019t be removed").arg(failed).arg(total);
}

QString tickAccessibleName(const QString& word, bool selected) {
    // Names what activating the tick will do, not its present state, so a ticked word reads
    // "Deselect".
    return (selected ? QStringLiteral("Deselect ") : QStringLiteral("Select ")) + word;
}

QString addedToast(const QString& word) { return QStringLiteral("Added ") + quoted(word) + QStringLiteral(" to your Dictionary"); }

}  // namespace orvelle::dictionary::DictionaryTexts

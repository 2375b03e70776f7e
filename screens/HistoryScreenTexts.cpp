/*
 * Turns the state of the history list, and single records in it, into the wording and the choice
 * of face that a screen can show or read aloud. A model goes through `face()`, and the resulting
 * face goes with a failure cause into `notice()`, which takes its text for an unreadable history
 * from `causeMessage()`. Row names are built in layers: `ofRow()` joins a control's name with the
 * spoken form of the time and the shortened text from `textStart()`. The functions keep no state
 * between calls, so they can be called in any order.
 */
#include "screens/HistoryScreenTexts.h"

#include <QTextBoundaryFinder>

namespace orvelle::screens {

using storage::HistoryListModel;
using storage::HistoryRecord;
using Cause = storage::HistoryStoreError::Cause;

// A null model and an idle one both count as loading, so a screen shown before its model exists
// has a face too. The records are looked at only in the loaded phase; an empty list after a
// failure therefore never passes for an empty history.
HistoryScreenTexts::Face HistoryScreenTexts::face(const HistoryListModel* model) {
    if (!model) return Face::loading;
    const auto& phase = model->phase();
    switch (phase.kind) {
    case HistoryListModel::Phase::Case::loaded: return phase.records.empty() ? Face::empty : Face::list;
    case HistoryListModel::Phase::Case::unreadable: return Face::unreadable;
    case HistoryListModel::Phase::Case::unavailable: return Face::unavailable;
    case HistoryListModel::Phase::Case::idle:
    case HistoryListModel::Phase::Case::loading: return Face::loading;
    }
    // The switch has no default, which lets the compiler warn when a new phase is left out. This
    // return covers a value outside the enumeration.
    return Face::loading;
}

// The messages that begin with "It" mean the history named in the title `notice()` puts above
// them, so they do not read well alone. Each one also tells whether the entries can come back,
// which matters to someone about to start over.
QString HistoryScreenTexts::causeMessage(Cause cause) {
    switch (cause) {
    case Cause::keyOutOfReach:
        return QStringLiteral("It is still on this computer and the key that unlocks it could not be reached just now. This usually "
                              "clears on its own — reopen Orvelle in a moment and it should be back.");
    case Cause::keyMissing:
        return QStringLiteral("It is still on this computer, but the key that unlocks it is gone. This happens when the app is "
                              "restored onto different hardware, because the key never leaves the device it was made on. "
                              "The old entries cannot be recovered.");
    case Cause::notOurs:
        return QStringLiteral("The file where your history lives is not one this version of Orvelle can read. That happens if "
                              "it was written by a newer build. Update Orvelle to open it again.");
    case Cause::damaged:
        return QStringLiteral("The file where your history lives has been damaged, so the entries inside it cannot be recovered.");
    case Cause::unknown:
        return QStringLiteral("It is still on this computer and could not be opened. The reason is not one Orvelle recognises.");
    }
    return {};
}

// Only the unreadable face uses `cause`; for the others its value makes no difference.
std::optional<HistoryScreenTexts::Notice> HistoryScreenTexts::notice(Face face, Cause cause) {
    switch (face) {
    case Face::empty: return Notice{QStringLiteral("Nothing dictated yet"), QStringLiteral("What you dictate appears here."), false};
    case Face::unreadable:
        // Starting over deletes the old history for good, so it is not offered while the key is
        // merely out of reach, a state that usually passes. Each other cause offers it.
        return Notice{QStringLiteral("Your history could not be opened"), causeMessage(cause), cause != Cause::keyOutOfReach};
    case Face::unavailable:
        return Notice{QStringLiteral("History is unavailable"),
                      QStringLiteral("This computer could not open a place to store it. Dictation is unaffected."), false};
    case Face::loading:
    case Face::list: return std::nullopt;
    }
    return std::nullopt;
}

// The message mentions the confirm button by its wording, here "delete", so `message` and
// `confirmTitle` have to be changed together. The same holds for `removeSelected()`.
HistoryScreenTexts::Confirmation HistoryScreenTexts::deleteOne(HistoryRecord::Kind kind) {
    if (kind == HistoryRecord::Kind::optimised)
        return {QStringLiteral("Delete this optimized text?"),
                QStringLiteral("Click on delete permanently deletes this optimized text. This can't be undone."),
                QStringLiteral("Delete")};
    return {QStringLiteral("Delete this dictation?"),
            QStringLiteral("Click on delete permanently deletes this dictation. This can't be undone."), QStringLiteral("Delete")};
}

HistoryScreenTexts::Confirmation HistoryScreenTexts::removeSelected(qsizetype count) {
    const QString title = count == 1 ? QStringLiteral("Remove this dictation?")
                                     : QStringLiteral("Remove these %1 dictations?").arg(count);
    return {title, QStringLiteral("Click on remove permanently deletes the selected history. This can't be undone."),
            QStringLiteral("Remove")};
}

HistoryScreenTexts::Confirmation HistoryScreenTexts::startOver(Cause cause) {
    // A file a newer build wrote is readable again after an update; say so before it is thrown away.
    const QString message =
        cause == Cause::notOurs
            ? QStringLiteral("Updating Orvelle may open it again. Starting over permanently deletes the old history. This can't be undone.")
            : QStringLiteral("Starting over permanently deletes the old history. This can't be undone.");
    return {QStringLiteral("Start a new history?"), message, QStringLiteral("Start over")};
}

HistoryScreenTexts::Outcome HistoryScreenTexts::removal(qsizetype total, qsizetype failed) {
    // No failures is tested first, so 0 of 0 counts as done and not as a total failure. With 5
    // records and 2 failures both early returns are passed over, giving "2 of 5 couldn’t be
    // deleted" with `failed` set.
    if (failed == 0)
        return {false, total == 1 ? QStringLiteral("Dictation deleted") : QStringLiteral("%1 dictations deleted").arg(total)};
    if (failed == total) return {true, QStringLiteral("Couldn’t delete those dictations")};
    return {true, QStringLiteral("%1 of %2 couldn’t be deleted").arg(failed).arg(total)};
}

QString HistoryScreenTexts::noMatches(const QString& search) {
    // The search goes in through a single `arg`, so a "%1" typed by the user stays as typed.
    return QStringLiteral("No dictations contain “%1”.").arg(search);
}

QString HistoryScreenTexts::removeSelectedTitle(qsizetype count) {
    return count > 0 ? QStringLiteral("Remove selected (%1)").arg(count) : QStringLiteral("Remove selected");
}

QString HistoryScreenTexts::removeSelectedAccessibility(qsizetype count) {
    // With nothing selected the name also says why there is nothing to remove yet.
    if (count == 0) return QStringLiteral("Remove selected dictations. Nothing is selected yet.");
    if (count == 1) return QStringLiteral("Remove the 1 selected dictation");
    return QStringLiteral("Remove the %1 selected dictations").arg(count);
}

// Names what a press will do, not the present state: when all visible rows are selected, it reads
// "Deselect all". `tickAccessibility()` follows the same rule.
QString HistoryScreenTexts::selectAllAccessibility(bool allVisibleSelected) {
    return allVisibleSelected ? QStringLiteral("Deselect all") : QStringLiteral("Select all");
}

QString HistoryScreenTexts::tickAccessibility(bool isSelected) {
    return isSelected ? QStringLiteral("Deselect this dictation") : QStringLiteral("Select this dictation");
}

namespace {
// Lower case because it ends a phrase such as "Copy this dictation"; `rowAccessibility()` starts
// with the noun and so has its own capitalised words.
QString noun(HistoryRecord::Kind kind) {
    return kind == HistoryRecord::Kind::optimised ? QStringLiteral("optimized text") : QStringLiteral("dictation");
}
}  // namespace

QString HistoryScreenTexts::copyAccessibility(HistoryRecord::Kind kind) { return QStringLiteral("Copy this ") + noun(kind); }
QString HistoryScreenTexts::deleteAccessibility(HistoryRecord::Kind kind) { return QStringLiteral("Delete this ") + noun(kind); }

namespace {
// The time column reads "Today • 10:42"; a bullet read out is noise.
QString spokenTime(const QString& timeLabel) {
    // `replace` edits the string in place, hence the copy. A label without the spaced bullet comes
    // back unchanged.
    QString spoken = timeLabel;
    return spoken.replace(QStringLiteral(" \u2022 "), QStringLiteral(" at "));
}
}  // namespace

QString HistoryScreenTexts::textStart(const QString& text, int characters) {
    // Line breaks and runs of spaces become single spaces, and the ends are trimmed, so the limit
    // is not spent on whitespace and no cut can fall on a leading space.
    const QString line = text.simplified();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    qsizetype end = 0;
    // Steps by grapheme, so an emoji or a letter with combining marks counts once and is never
    // split. `end` is an index in UTF-16 units and becomes -1 once the finder is past the end,
    // which stops the loop.
    for (int n = 0; n < characters && end >= 0; ++n) end = graphemes.toNextBoundary();
    // A text shorter than the limit, exactly as long, or empty is returned without an ellipsis.
    if (end < 0 || end >= line.size()) return line;
    // Cut after the last whole word that fits, or inside a single word too long for the room.
    const qsizetype space = line.lastIndexOf(QLatin1Char(' '), end);
    const qsizetype cut = space > 0 ? space : end;
    return line.left(cut) + QStringLiteral("\u2026");
}

QString HistoryScreenTexts::ofRow(const QString& control, const QString& timeLabel, const QString& text) {
    // All three values go into one `arg` call, which fills the places in a single pass. Chained
    // calls would also replace a "%2" or "%3" that happens to stand in the dictated text.
    return QStringLiteral("%1 from %2, \u201c%3\u201d").arg(control, spokenTime(timeLabel), textStart(text));
}

QString HistoryScreenTexts::rowAccessibility(HistoryRecord::Kind kind, const QString& timeLabel) {
    const QString what = kind == HistoryRecord::Kind::optimised ? QStringLiteral("Optimized text") : QStringLiteral("Dictation");
    return what + QStringLiteral(" from ") + spokenTime(timeLabel);
}

// Either language may be absent, which gives four forms: "Arabic → English", "Japanese", "→
// German" when only the target is known, and a dash when neither is.
QString HistoryScreenTexts::languageLabel(const HistoryRecord& record, const LanguageName& find) {
    const auto name = [&](const QString& code) -> QString {
        // "other" is answered before the lookup, so `find` is never asked about it. A code that
        // `find` does not know is shown as it is, and an empty `find` is skipped because calling
        // it would throw.
        if (code == QLatin1String("other")) return QStringLiteral("Other");
        if (find)
            if (auto n = find(code)) return *n;
        return code;
    };
    const QString arrow = QStringLiteral("→");
    if (record.language) {
        QString label = name(record.language->rawValue);
        if (record.translatedTo) label += QLatin1Char(' ') + arrow + QLatin1Char(' ') + name(record.translatedTo->rawValue);
        return label;
    }
    if (record.translatedTo) return arrow + QLatin1Char(' ') + name(record.translatedTo->rawValue);
    return QStringLiteral("—");
}

}  // namespace orvelle::screens

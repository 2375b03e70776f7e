#pragma once

#include "storage/HistoryListModel.h"

#include <QString>

#include <functional>
#include <optional>

namespace orvelle::screens {

// Every text and face choice of the history screen, as pure rules.
struct HistoryScreenTexts {
    enum class Face { loading, empty, list, unreadable, unavailable };

    // The face for the screen's model (none: not built yet).
    static Face face(const storage::HistoryListModel* model);

    struct Notice {
        QString title;
        QString message;
        bool offersStartOver = false;
    };
    // The notice card of a face that has one (empty, unreadable, unavailable).
    static std::optional<Notice> notice(Face face, storage::HistoryStoreError::Cause cause);
    static QString causeMessage(storage::HistoryStoreError::Cause cause);

    struct Confirmation {
        QString title;
        QString message;
        QString confirmTitle;
    };
    static Confirmation deleteOne(storage::HistoryRecord::Kind kind);
    static Confirmation removeSelected(qsizetype count);
    // Asked before an unreadable history is thrown away for good.
    static Confirmation startOver(storage::HistoryStoreError::Cause cause);

    // The outcome of removing `total` records of which `failed` could not be deleted: done (no action)
    // or failed (with "Try again").
    struct Outcome {
        bool failed = false;
        QString text;
    };
    static Outcome removal(qsizetype total, qsizetype failed);

    static QString noMatches(const QString& search);
    static QString removeSelectedTitle(qsizetype count);
    static QString removeSelectedAccessibility(qsizetype count);
    static QString selectAllAccessibility(bool allVisibleSelected);
    static QString tickAccessibility(bool isSelected);
    static QString copyAccessibility(storage::HistoryRecord::Kind kind);
    static QString deleteAccessibility(storage::HistoryRecord::Kind kind);
    // A row's own control named after its row, so that one row's buttons differ from the next one's on the
    // bus: "Copy this dictation from Today at 10:42, “Short note about…”". `timeLabel` is the row's time
    // column, `text` its dictation.
    static QString ofRow(const QString& control, const QString& timeLabel, const QString& text);
    // What a row is called as a whole: the kind of record and when ("Dictation from Today at 10:42").
    static QString rowAccessibility(storage::HistoryRecord::Kind kind, const QString& timeLabel);
    // The start of a text as read out: its first words, at most `characters` user-perceived characters, with
    // an ellipsis when cut.
    static QString textStart(const QString& text, int characters = 32);

    // The language column: catalogue names of the language and its translation target.
    using LanguageName = std::function<std::optional<QString>(const QString& code)>;
    static QString languageLabel(const storage::HistoryRecord& record, const LanguageName& find);
};

}  // namespace orvelle::screens

#pragma once

#include "notch/NotchPill.h"
#include "notch/NotchState.h"
#include "notch/NotchTextWidths.h"

#include <QStringList>

#include <optional>

namespace orvelle::notch {

// The ten layout values every pill view of the strip receives.
struct NotchGeometry {
    qreal width = 0;
    qreal height = 0;
    qreal radius = 0;
    qreal rowY = 0;     // centre of the 24 pt control row
    qreal leading = 0;
    qreal trailing = 0;
    qreal lineY = 0;    // top of the one-line notice; 0: no notice line
    qreal leftGap = 0;
    qreal rightGap = 0;
    qreal shift = 0;    // horizontal offset of the body from the strip's centre

    NotchPill pill() const { return {width, height, radius, shift}; }
    friend bool operator==(const NotchGeometry&, const NotchGeometry&) = default;

    // What one look is laid out from.
    struct Inputs {
        NotchState look = NotchState::silent;
        qreal cutoutWidth = 0;   // u
        qreal cutoutHeight = 0;  // e
        bool isToneMenuOpen = false;
        bool isMicMenuOpen = false;
        bool isListOpen = false;
        bool onboarded = false;
        QStringList microphoneNames;
        std::optional<QString> notice;
        std::optional<QString> failureMessage;
        bool copiedIntoTerminal = false;
        bool suggestionPending = false;
        bool addedLanguageNoticeOnly = false;
        std::optional<QString> toneName;
        // The translation chip's widest text (none: no chip).
        std::optional<QString> chipText;
        std::optional<QString> liveTag;
        // Every text the translation of a selection can show.
        QStringList selectionStatusTexts;
        // Names of the loaded tones of origin "preset".
        QStringList presetToneNames;
        // The rows of the translation list and whether an add pill follows them.
        QStringList listRowNames;
        bool addPillFollows = false;
    };

    static NotchGeometry make(const Inputs& in, const NotchTextWidths& widths);

    // The fixed texts of the text looks.
    static inline const QString transcribingText = QStringLiteral("Transcribing\u2026");
    static inline const QString optimizingText = QStringLiteral("Optimizing\u2026");
    static inline const QString completeText = QStringLiteral("Dictation complete");
    static inline const QString optimizedText = QStringLiteral("Dictation optimized");
    static inline const QString slowAnswerText = QStringLiteral("Taking longer than usual\u2026");
    static inline const QString didNotCatchText = QStringLiteral("Didn't catch that, try again");
    // The copied notice, naming the keys that paste in the application the text was for.
    static QString copiedText(bool intoTerminal);
};

}  // namespace orvelle::notch

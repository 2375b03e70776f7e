#pragma once

#include "storage/HistoryRecord.h"
#include "ui/Theme.h"

#include <QColor>
#include <QRectF>

namespace orvelle::screens {

// Where everything of one history row stands, and its look: pure geometry over measured widths.
struct HistoryRowLayout {
    static constexpr qreal minHeight = 59;
    static constexpr qreal sideInset = 16;
    static constexpr qreal spacing = 16;
    static constexpr qreal tickSide = 18;
    static constexpr qreal textWidth = 370;
    static constexpr qreal timeWidth = 160;
    static constexpr qreal languageWidth = 115;
    static constexpr qreal actionsWidth = 20 + 12 + 20;
    static constexpr qreal actionSide = 20;
    static constexpr qreal badgeGap = 6;

    static constexpr QColor darkText = ui::Theme::ink;
    static constexpr QColor muted = ui::Theme::inkTertiary;
    static constexpr QColor hoverTint = ui::Theme::fillCard;
    static constexpr QColor divider = ui::Theme::lineFaint;

    // Space above every column so one line of 15-pt text sits centred in the 59-pt row; and how far the
    // optimised badge moves down from the first line's top. `lineHeight` is the 15-pt font's line height.
    static qreal lineInset(qreal lineHeight) { return std::max<qreal>(0, (minHeight - lineHeight) * 0.5); }
    static qreal badgeOffset(qreal lineHeight) { return (lineHeight - 22) * 0.5; }

    // The room the text has on one line, and whether a text of `measured` width overflows it.
    static qreal textRoom(storage::HistoryRecord::Kind kind, qreal badgeWidth);
    static bool isExpandable(qreal measured, storage::HistoryRecord::Kind kind, qreal badgeWidth) {
        return measured > textRoom(kind, badgeWidth);
    }

    // The columns of a row `width` wide; `top` is the row's top. The application column takes what is left.
    struct Columns {
        QRectF tick;  // empty outside clean-up mode
        QRectF text, time, language, app, copy, remove;
    };
    static Columns columns(qreal width, bool showsSelection, qreal top, qreal inset);

    // The height of a row whose text takes `textHeight` (one line collapsed; all its lines expanded).
    static qreal height(qreal textHeight, qreal inset, bool expanded) {
        return std::max(minHeight, inset + textHeight + (expanded ? inset : 0));
    }
};

}  // namespace orvelle::screens

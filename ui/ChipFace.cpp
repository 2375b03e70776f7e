/*
 * Works out a chip's colours and geometry from style and state alone, with nothing stored, so of()
 * can be called for states the chip is not in and blend() can mix the results.
 */
#include "ui/ChipFace.h"

#include "ui/InteractiveStyle.h"
#include "ui/Theme.h"

namespace orvelle::ui {

namespace {

QColor mix(const QColor& a, const QColor& b, qreal t) {
    // The interactive style's blend already mixes colours component-wise; reuse it for a single colour.
    using Look = InteractiveStyle::Look;
    return InteractiveStyle::blend(Look{a, Qt::white, 1, false, {}}, Look{b, Qt::white, 1, false, {}}, t).ground;
}
}  // namespace

ChipFace ChipFace::of(ChipStyle style, bool selected, bool hovered, bool filled) {
    if (style == ChipStyle::word) {
        const QColor fill = hovered ? InteractivePalette::groundHover : filled ? Theme::fillChip : QColor(Qt::white);
        return {fill, hovered ? Theme::lineChipHover : Theme::lineControl, Theme::inkStrong, QMarginsF(10, 8, 10, 8), true, 0};
    }
    // Hover alone and selection alone give the same fill; the two together have their own.
    const QColor fill = selected && hovered ? Theme::fillSelectedHover : (selected || hovered) ? Theme::fillSubtle : Theme::fillHover;
    return {fill, std::nullopt, selected ? Theme::inkDeep : Theme::inkSecondary, QMarginsF(20, 12, 20, 12), false, 8};
}

ChipFace ChipFace::blend(const ChipFace& a, const ChipFace& b, qreal t) {
    ChipFace out = b;
    out.fill = mix(a.fill, b.fill, t);
    out.content = mix(a.content, b.content, t);
    // Needs a line on both sides; otherwise b's border, or its absence, stands at once.
    if (a.border && b.border) out.border = mix(*a.border, *b.border, t);
    return out;
}

}  // namespace orvelle::ui

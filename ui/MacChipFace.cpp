/*
 * Picks a chip's colours, border and margins from its style and state, and mixes two such faces
 * for a fade.
 */
#include "ui/MacChipFace.h"

#include "ui/MacInteractiveStyle.h"
#include "ui/MacTheme.h"

namespace orvelle {

namespace {

QColor mix(const QColor& a, const QColor& b, qreal t) {
    // The interactive style's blend already mixes colours component-wise; reuse it for a single colour.
    using Look = MacInteractiveStyle::Look;
    return MacInteractiveStyle::blend(Look{a, Qt::white, 1, false, {}}, Look{b, Qt::white, 1, false, {}}, t).ground;
}
}  // namespace

MacChipFace MacChipFace::of(MacChipStyle style, bool selected, bool hovered, bool filled) {
    if (style == MacChipStyle::word) {
        // Hover wins over `filled`: a filled chip under the pointer shows groundHover, not
        // fillChip.
        const QColor fill = hovered ? MacInteractivePalette::groundHover : filled ? MacTheme::fillChip : QColor(Qt::white);
        return {fill, hovered ? MacTheme::lineChipHover : MacTheme::lineControl, MacTheme::inkStrong, QMarginsF(10, 8, 10, 8), true, 0};
    }
    // Selected and hovered together give fillSelectedHover, either one alone fillSubtle, neither
    // fillHover. `filled` plays no part outside the word style.
    const QColor fill = selected && hovered ? MacTheme::fillSelectedHover : (selected || hovered) ? MacTheme::fillSubtle : MacTheme::fillHover;
    return {fill, std::nullopt, selected ? MacTheme::inkDeep : MacTheme::inkSecondary, QMarginsF(20, 12, 20, 12), false, 8};
}

MacChipFace MacChipFace::blend(const MacChipFace& a, const MacChipFace& b, qreal t) {
    // Starting from `b` means whatever is not mixed below takes b's value at once, even at t = 0;
    // a border that only one face has is therefore not faded.
    MacChipFace out = b;
    out.fill = mix(a.fill, b.fill, t);
    out.content = mix(a.content, b.content, t);
    if (a.border && b.border) out.border = mix(*a.border, *b.border, t);
    return out;
}

}  // namespace orvelle

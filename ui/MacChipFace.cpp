#include "ui/MacChipFace.h"

#include "ui/MacInteractiveStyle.h"

namespace orvelle {

namespace {
QColor grey(int n) { return QColor(n, n, n); }

QColor mix(const QColor& a, const QColor& b, qreal t) {
    // The interactive style's blend already mixes colours component-wise; reuse it for a single colour.
    using Look = MacInteractiveStyle::Look;
    return MacInteractiveStyle::blend(Look{a, Qt::white, 1, false, {}}, Look{b, Qt::white, 1, false, {}}, t).ground;
}
}  // namespace

MacChipFace MacChipFace::of(MacChipStyle style, bool selected, bool hovered, bool filled) {
    if (style == MacChipStyle::word) {
        const QColor fill = hovered ? MacInteractivePalette::groundHover : filled ? QColor(241, 245, 249) : QColor(Qt::white);
        return {fill, hovered ? grey(216) : QColor(229, 231, 235), QColor(17, 24, 39), QMarginsF(10, 8, 10, 8), true, 0};
    }
    const QColor fill = selected && hovered ? grey(230) : (selected || hovered) ? grey(239) : grey(249);
    return {fill, std::nullopt, selected ? QColor(15, 23, 42) : QColor(100, 116, 139), QMarginsF(20, 12, 20, 12), false, 8};
}

MacChipFace MacChipFace::blend(const MacChipFace& a, const MacChipFace& b, qreal t) {
    MacChipFace out = b;
    out.fill = mix(a.fill, b.fill, t);
    out.content = mix(a.content, b.content, t);
    if (a.border && b.border) out.border = mix(*a.border, *b.border, t);
    return out;
}

}  // namespace orvelle

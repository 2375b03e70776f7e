#pragma once

#include <QColor>
#include <QMarginsF>

#include <optional>

namespace orvelle::ui {

// The two looks of a chip: capsules for dictionary words, rounded chips with a checkmark for tones.
enum class ChipStyle { word, tone };

// What one chip draws in one state: the ground behind it, its border, the colour of its text (and
// checkmark), the room around its content and its shape.
struct ChipFace {
    QColor fill;
    std::optional<QColor> border;  // a 1-point line inside the edge
    QColor content;
    QMarginsF padding;
    bool capsule = false;  // else a continuous rounded rectangle of `radius`
    qreal radius = 0;

    bool operator==(const ChipFace&) const = default;

    // `filled` applies to word chips only (light slate instead of white at rest); a selected word chip
    // looks like any other.
    static ChipFace of(ChipStyle style, bool selected, bool hovered, bool filled);
    // The colours of a running transition from `a` to `b` (t from 0 to 1); shape and padding are b's.
    static ChipFace blend(const ChipFace& a, const ChipFace& b, qreal t);
};

}  // namespace orvelle::ui

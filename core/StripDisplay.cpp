/*
 * Picks one display from a list through a fixed sequence of rules, where the first rule that
 * matches ends the search. Remembered ids, the held and the main display, count only while they
 * are still listed.
 */
#include "core/StripDisplay.h"

#include <algorithm>

namespace orvelle::StripDisplay {

bool contains(const QRectF& frame, const QPointF& point) {
    // Normalizing first lets a frame with negative width or height cover the same area as its
    // positive form.
    const QRectF r = frame.normalized();
    if (r.width() <= 0 || r.height() <= 0) return false;
    return r.left() <= point.x() && point.x() < r.left() + r.width() && r.top() <= point.y() &&
           point.y() < r.top() + r.height();
}

std::optional<std::uint32_t> choose(std::optional<QPointF> pointer, const std::vector<Candidate>& candidates,
                                    std::optional<std::uint32_t> held, bool keepHeld, std::optional<std::uint32_t> main) {
    if (candidates.empty()) return std::nullopt;
    auto listed = [&](std::optional<std::uint32_t> id) {
        return id && std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.id == *id; });
    };
    auto first = [&](auto pred) -> std::optional<std::uint32_t> {
        auto it = std::find_if(candidates.begin(), candidates.end(), pred);
        if (it == candidates.end()) return std::nullopt;
        return it->id;
    };
    // Must precede the pointer rule, or the strip would follow the pointer away from the held
    // display.
    if (keepHeld && listed(held)) return held;
    if (pointer)
        if (auto id = first([&](const Candidate& c) { return contains(c.frame, *pointer); })) return id;
    if (listed(held)) return held;
    if (auto id = first([](const Candidate& c) { return c.hasNotch; })) return id;
    if (auto id = first([](const Candidate& c) { return c.isBuiltIn; })) return id;
    if (listed(main)) return main;
    // The list cannot be empty here, so front() is valid.
    return candidates.front().id;
}

}  // namespace orvelle::StripDisplay

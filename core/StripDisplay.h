#pragma once

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvelle {

// Which display the notch strip goes on: the one the user works on, without jumping away from the held
// display during a dictation, preferring a notched display.
namespace StripDisplay {

struct Candidate {
    std::uint32_t id = 0;
    QRectF frame;  // global screen coordinates, the pointer's space
    bool hasNotch = false;
    bool isBuiltIn = false;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Half-open containment (a point on the right or bottom/top far edge lies outside); an empty frame holds nothing.
bool contains(const QRectF& frame, const QPointF& point);

std::optional<std::uint32_t> choose(std::optional<QPointF> pointer, const std::vector<Candidate>& candidates,
                                    std::optional<std::uint32_t> held, bool keepHeld, std::optional<std::uint32_t> main);

}  // namespace StripDisplay

}  // namespace orvelle

/*
 * Checks the display choice with a small set of overlapping-free frames around the origin, one
 * table row per rule or tie. Rows are built so that a later rule would give a different answer
 * wherever possible, which makes a changed order of rules show up as a failure.
 */
#include "core/StripDisplay.h"

#include <gtest/gtest.h>

using namespace orvelle;
using StripDisplay::Candidate;

namespace {
// left and right meet at x = 1440, which lets one point test who owns a shared edge. builtIn ends
// at x = 0 and notched ends at y = 0, so neither contains the origin.
const Candidate left{1, QRectF(0, 0, 1440, 900), false, false};
const Candidate right{2, QRectF(1440, 0, 1920, 1080), false, false};
const Candidate builtIn{3, QRectF(-1512, 0, 1512, 982), false, true};
const Candidate notched{4, QRectF(0, -982, 1512, 982), true, true};
const Candidate notched2{5, QRectF(5000, 0, 100, 100), true, false};
constexpr std::nullopt_t none = std::nullopt;
}  // namespace

// For the bottom edge, y = 900 is just past left, whose rows run from 0 up to but not including
// 900, and x = 10 lies outside right; the choice then falls through to main, 2.
TEST(StripDisplay, ChoiceRulesInOrder) {
    struct Case {
        const char* name;
        std::optional<QPointF> pointer;
        std::vector<Candidate> candidates;
        std::optional<std::uint32_t> held;
        bool keepHeld;
        std::optional<std::uint32_t> main;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"empty list", QPointF(1, 1), {}, 1u, true, 1u, none},
        {"dictation keeps the held display", QPointF(1500, 10), {left, right}, 1u, true, none, 1u},
        {"otherwise the pointer wins", QPointF(1500, 10), {left, right}, 1u, false, none, 2u},
        {"held id no longer listed is ignored", QPointF(1500, 10), {left, right}, 9u, true, none, 2u},
        {"shared edge belongs to the right display", QPointF(1440, 10), {left, right}, none, false, none, 2u},
        {"bottom edge is outside", QPointF(10, 900), {left, right}, none, false, 2u, 2u},
        {"pointer outside: held without keepHeld", QPointF(-9000, 0), {left, right}, 1u, false, 2u, 1u},
        {"no pointer: held", none, {left, right}, 2u, false, 1u, 2u},
        {"notched beats built-in and main", QPointF(-9000, 0), {left, builtIn, notched}, none, false, 1u, 4u},
        {"first notched in list order", none, {left, notched2, notched}, none, false, none, 5u},
        {"built-in beats main", none, {left, builtIn, right}, none, false, 2u, 3u},
        {"main when no notch or built-in", none, {left, right}, none, false, 2u, 2u},
        {"unlisted main falls to the first", none, {left, right}, 7u, false, 9u, 1u},
        {"stale held is skipped in step 4 too", none, {right, builtIn}, 1u, false, none, 3u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripDisplay::choose(c.pointer, c.candidates, c.held, c.keepHeld, c.main), c.expected) << c.name;
}

TEST(StripDisplay, EmptyFrameContainsNothing) {
    EXPECT_FALSE(StripDisplay::contains(QRectF(0, 0, 0, 100), QPointF(0, 0)));
    EXPECT_TRUE(StripDisplay::contains(QRectF(0, 0, 10, 10), QPointF(0, 0)));
    EXPECT_FALSE(StripDisplay::contains(QRectF(0, 0, 10, 10), QPointF(10, 5)));
    // The empty frame is listed first and starts exactly at the pointer, so it would win if it
    // contained that point. It is skipped and left, id 1, is chosen.
    const Candidate empty{9, QRectF(0, 0, 0, 0), false, false};
    EXPECT_EQ(StripDisplay::choose(QPointF(0, 0), {empty, left}, none, false, none), 1u);
}

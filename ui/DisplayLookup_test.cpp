#include "ui/DisplayLookup.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvelle;
using namespace orvelle::ui;

namespace {

struct FakeScreens : ScreenList {
    std::vector<DisplayScreen> list;
    std::optional<std::size_t> main;
    QPointF pointer;
    mutable int reads = 0;
    std::vector<DisplayScreen> screens() const override {
        ++reads;
        return list;
    }
    std::optional<std::size_t> mainScreen() const override { return main; }
    QPointF pointerLocation() const override { return pointer; }
};

DisplayScreen make(std::optional<std::uint32_t> number, QRectF frame, qreal safeTop = 0, bool builtIn = false) {
    return DisplayScreen{number, frame, safeTop, builtIn, nullptr};
}

// Two displays side by side and an unnumbered one below the first.
FakeScreens desk() {
    FakeScreens s;
    s.list = {make(7, QRectF(0, 0, 1512, 982), 32, true), make(9, QRectF(1512, 0, 1920, 1080)),
              make(std::nullopt, QRectF(0, 982, 1000, 800))};
    s.main = 1;
    return s;
}

}  // namespace

TEST(DisplayLookup, CandidatesSkipScreensWithoutNumber) {
    const FakeScreens s = desk();
    const auto candidates = DisplayLookup::stripDisplayCandidates(s);
    const std::vector<StripDisplay::Candidate> expected{{7, QRectF(0, 0, 1512, 982), true, true},
                                                        {9, QRectF(1512, 0, 1920, 1080), false, false}};
    EXPECT_EQ(candidates, expected);
}

TEST(DisplayLookup, PointerDisplayUsesHalfOpenFrames) {
    FakeScreens s = desk();
    struct Case {
        QPointF pointer;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {{0, 0}, 7},                  // minimum edges belong to the screen
        {{1511.5, 500}, 7},
        {{1512, 500}, 9},             // the first screen's maximum edge is the second's minimum one
        {{3432, 10}, std::nullopt},   // on the far (maximum) edge of the last screen: outside
        {{2000, 1080}, std::nullopt}, // the maximum edge on the other axis
        {{10, 1000}, std::nullopt},   // the screen there has no number
        {{-5, -5}, std::nullopt},
    };
    for (const Case& c : cases) {
        s.pointer = c.pointer;
        EXPECT_EQ(DisplayLookup::pointerDisplayID(s), c.expected) << c.pointer.x() << "," << c.pointer.y();
    }
    // Overlapping frames: the first screen that holds the pointer decides, even without a number.
    s.list.insert(s.list.begin(), make(std::nullopt, QRectF(0, 0, 100, 100)));
    s.pointer = {50, 50};
    EXPECT_EQ(DisplayLookup::pointerDisplayID(s), std::nullopt);
}

TEST(DisplayLookup, ScreenForNumberFallsBackToMainThenFirst) {
    FakeScreens s = desk();
    EXPECT_EQ(DisplayLookup::screen(7, s)->number, 7u);
    EXPECT_EQ(DisplayLookup::screen(1234, s)->number, 9u);  // unplugged: the main screen
    EXPECT_EQ(DisplayLookup::screen(std::nullopt, s)->number, 9u);
    s.main.reset();
    EXPECT_EQ(DisplayLookup::screen(1234, s)->number, 7u);  // no main screen: the first
    // A screen without a number is never the answer for a number.
    s.list = {make(std::nullopt, QRectF(0, 0, 10, 10))};
    const auto fallback = DisplayLookup::screen(0, s);
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(fallback->number, std::nullopt);
    EXPECT_EQ(fallback->frame, QRectF(0, 0, 10, 10));
}

TEST(DisplayLookup, NoScreensGiveNothingAndListIsReadEveryCall) {
    FakeScreens s;
    s.main = 0;  // a stale main index with no screens
    EXPECT_TRUE(DisplayLookup::stripDisplayCandidates(s).empty());
    EXPECT_EQ(DisplayLookup::pointerDisplayID(s), std::nullopt);
    EXPECT_EQ(DisplayLookup::screen(1, s), std::nullopt);
    EXPECT_EQ(s.reads, 3);
}

TEST(DisplayLookup, QtScreensNumberedByOutputName) {
    EXPECT_EQ(QtScreenList::numberForName(""), std::nullopt);
    EXPECT_EQ(QtScreenList::numberForName("HDMI-1"), QtScreenList::numberForName("HDMI-1"));
    EXPECT_NE(QtScreenList::numberForName("HDMI-1"), QtScreenList::numberForName("HDMI-2"));
    EXPECT_TRUE(QtScreenList::isBuiltInName("eDP-1"));
    EXPECT_TRUE(QtScreenList::isBuiltInName("LVDS1"));
    EXPECT_FALSE(QtScreenList::isBuiltInName("DP-1"));
    // The offscreen platform's screens come through the same lookup.
    const QtScreenList qt;
    const auto screens = qt.screens();
    ASSERT_FALSE(screens.empty());
    const auto numbered = std::count_if(screens.begin(), screens.end(), [](const DisplayScreen& s) { return s.number.has_value(); });
    EXPECT_EQ(DisplayLookup::stripDisplayCandidates(qt).size(), std::size_t(numbered));
    EXPECT_TRUE(DisplayLookup::screen(std::nullopt, qt).has_value());
}

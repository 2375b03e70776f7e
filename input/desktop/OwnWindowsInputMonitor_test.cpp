#include "input/desktop/OwnWindowsInputMonitor.h"

#include "input/testsupport/FakeDesktop.h"

#include <QRect>

#include <gtest/gtest.h>

#include <vector>

namespace orvelle::input {
namespace {

using Kind = RawInputEvent::Kind;

TEST(OwnWindowsInputMonitor, PressesOnOurWindowsAreOursAndNothingElseChanges) {
    testing::FakeInputMonitor desktop;
    const QRect strip(500, 0, 200, 40);
    OwnWindowsInputMonitor input(desktop, [&](QPoint p) { return strip.contains(p); });
    std::vector<RawInputEvent> seen;
    const int id = input.add([&](const RawInputEvent& e) { seen.push_back(e); });
    ASSERT_NE(id, 0);

    const auto event = [](Kind kind, QPoint at) {
        RawInputEvent e;
        e.kind = kind;
        e.position = at;
        e.button = kind == Kind::buttonDown || kind == Kind::buttonUp ? RawInputEvent::Button::left
                                                                       : RawInputEvent::Button::none;
        return e;
    };
    struct Case {
        RawInputEvent sent;
        bool ours;
    };
    const std::vector<Case> cases{
        {event(Kind::buttonDown, {550, 20}), true},  {event(Kind::buttonUp, {550, 20}), true},
        {event(Kind::buttonDown, {100, 20}), false}, {event(Kind::pointerMoved, {550, 20}), false},
        {event(Kind::keyDown, {}), false},
    };
    for (const auto& c : cases) desktop.send(c.sent);
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        RawInputEvent expected = cases[i].sent;
        expected.ours = cases[i].ours;
        EXPECT_EQ(seen[i], expected) << i;
    }

    input.remove(id);
    desktop.send(event(Kind::buttonDown, {1, 1}));
    EXPECT_EQ(seen.size(), cases.size());
}

}  // namespace
}  // namespace orvelle::input

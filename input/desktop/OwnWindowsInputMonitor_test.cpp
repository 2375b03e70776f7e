#include "input/desktop/OwnWindowsInputMonitor.h"

#include "input/testsupport/FakeDesktop.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvelle::input {
namespace {

using Kind = RawInputEvent::Kind;
using Button = RawInputEvent::Button;

RawInputEvent event(Kind kind, Button button = Button::left) {
    RawInputEvent e;
    e.kind = kind;
    e.button = kind == Kind::buttonDown || kind == Kind::buttonUp ? button : Button::none;
    return e;
}

// A press is ours when the pointer is on our window as it comes; its release is ours when the press was,
// wherever the pointer is let go. Each listener sees the same.
TEST(OwnWindowsInputMonitor, PressesOnOurWindowsAndTheirReleasesAreOurs) {
    testing::FakeInputMonitor desktop;
    bool onOurWindow = false;
    OwnWindowsInputMonitor input(desktop, [&] { return onOurWindow; });
    std::vector<RawInputEvent> first, second;
    const int id = input.add([&](const RawInputEvent& e) { first.push_back(e); });
    input.add([&](const RawInputEvent& e) { second.push_back(e); });
    ASSERT_NE(id, 0);

    struct Step {
        bool pointerOnOurWindow;
        RawInputEvent sent;
        bool ours;
    };
    const std::vector<Step> steps{
        {true, event(Kind::buttonDown), true},
        {false, event(Kind::pointerMoved), false},
        {false, event(Kind::buttonUp), true},  // dragged off the strip and let go
        {false, event(Kind::buttonDown), false},
        {true, event(Kind::buttonUp), false},  // dragged onto the strip from elsewhere
        {true, event(Kind::buttonDown, Button::right), true},
        {true, event(Kind::keyDown), false},
        {false, event(Kind::buttonUp, Button::right), true},
        {false, event(Kind::buttonUp, Button::right), false},  // a release with no press of ours
    };
    for (const auto& step : steps) {
        onOurWindow = step.pointerOnOurWindow;
        desktop.send(step.sent);
    }
    ASSERT_EQ(first.size(), steps.size());
    EXPECT_EQ(second, first);
    for (size_t i = 0; i < steps.size(); ++i) {
        RawInputEvent expected = steps[i].sent;
        expected.ours = steps[i].ours;
        EXPECT_EQ(first[i], expected) << i;
    }

    input.remove(id);
    desktop.send(event(Kind::buttonDown));
    EXPECT_EQ(first.size(), steps.size());
}

}  // namespace
}  // namespace orvelle::input

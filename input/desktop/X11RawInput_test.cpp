#include "input/desktop/X11RawInput.h"

#include "input/desktop/X11Connection.h"
#include "input/testsupport/UserKeyboard.h"
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvelle::input {
namespace {

using namespace std::chrono_literals;
using Key = RawInputEvent::Key;
using Kind = RawInputEvent::Kind;
using Button = RawInputEvent::Button;

// The user's keys and pointer, pressed through XTest on the test session's X server, reach a listener
// reduced to their kinds.
TEST(X11RawInput, KeysArriveAsKindsWithTheModifiersHeld) {
    X11Connection x;
    ASSERT_TRUE(x.isOpen());
    X11RawInput raw(x);
    ASSERT_TRUE(raw.isWatching());
    std::vector<RawInputEvent> keys;
    raw.onEvent([&](const RawInputEvent& e) {
        if (e.kind == Kind::keyDown && e.key != Key::modifier) keys.push_back(e);
    });
    testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());

    struct Case {
        std::vector<const char*> held;
        const char* key;
        Key expected;
        bool shift, control, other;
    };
    const std::vector<Case> cases{
        {{}, "x", Key::other, false, false, false},
        {{}, "c", Key::other, false, false, false},
        {{"Control_L"}, "c", Key::copyChord, false, true, false},
        {{"Control_R"}, "c", Key::copyChord, false, true, false},
        {{"Control_L", "Shift_L"}, "c", Key::other, true, true, false},
        {{"Control_L"}, "a", Key::selectAll, false, true, false},
        {{"Alt_L", "Control_L"}, "a", Key::other, false, true, true},
        {{"Shift_L"}, "a", Key::other, true, false, false},
        {{"Control_L"}, "b", Key::other, false, true, false},
        {{"Shift_L"}, "Right", Key::arrow, true, false, false},
        {{}, "Up", Key::arrow, false, false, false},
        {{}, "Return", Key::returnKey, false, false, false},
        {{}, "KP_Enter", Key::keypadEnter, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const size_t before = keys.size();
        user.chord(c.held, c.key);
        ASSERT_TRUE(testing::waitUntil([&] { return keys.size() == before + 1; }, 5s));
        const RawInputEvent& e = keys.back();
        EXPECT_EQ(e.key, c.expected);
        EXPECT_EQ(e.shift, c.shift);
        EXPECT_EQ(e.control, c.control);
        EXPECT_EQ(e.otherModifier, c.other);
        EXPECT_FALSE(e.ours);
        EXPECT_EQ(e.button, Button::none);
        EXPECT_EQ(e.position, QPoint());
    }
    // The modifiers are up again: a plain key is plain.
    user.tap("x");
    ASSERT_TRUE(testing::waitUntil([&] { return keys.size() == cases.size() + 1; }, 5s));
    EXPECT_FALSE(keys.back().control || keys.back().shift || keys.back().otherModifier);
}

TEST(X11RawInput, PointerMovesAndButtonsCarryThePosition) {
    X11Connection x;
    ASSERT_TRUE(x.isOpen());
    X11RawInput raw(x);
    ASSERT_TRUE(raw.isWatching());
    std::vector<RawInputEvent> buttons;
    std::optional<QPoint> moved;
    int moves = 0;
    raw.onEvent([&](const RawInputEvent& e) {
        if (e.kind == Kind::pointerMoved) {
            moved = e.position;
            ++moves;
        } else if (e.kind == Kind::buttonDown || e.kind == Kind::buttonUp) {
            buttons.push_back(e);
        }
    });
    testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());

    user.moveTo(10, 10);
    ASSERT_TRUE(testing::waitUntil([&] { return moved == QPoint(10, 10); }, 5s));
    // A burst of moves is reported once per pass of the event loop, with the latest position.
    moves = 0;
    for (int i = 1; i <= 40; ++i) user.moveTo(10 + i, 10 + i);
    // The whole burst is waiting before the event loop runs again, however slow the server is.
    user.sync();
    ASSERT_TRUE(testing::waitUntil([&] { return moved == QPoint(50, 50); }, 5s));
    EXPECT_LT(moves, 40);

    user.moveTo(123, 45);
    ASSERT_TRUE(testing::waitUntil([&] { return moved == QPoint(123, 45); }, 5s));
    user.press(1);
    user.release(1);
    user.press(4);  // a wheel step is not a click
    user.release(4);
    user.press(3);
    user.release(3);
    // Events keep their order: once the right button is up, everything before it is in.
    ASSERT_TRUE(testing::waitUntil([&] {
        return !buttons.empty() && buttons.back().kind == Kind::buttonUp && buttons.back().button == Button::right;
    }, 5s));
    ASSERT_EQ(buttons.size(), 4u);
    const std::vector<std::pair<Kind, Button>> expected{
        {Kind::buttonDown, Button::left}, {Kind::buttonUp, Button::left},
        {Kind::buttonDown, Button::right}, {Kind::buttonUp, Button::right}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(buttons[i].kind, expected[i].first) << i;
        EXPECT_EQ(buttons[i].button, expected[i].second) << i;
        EXPECT_EQ(buttons[i].position, QPoint(123, 45)) << i;
        EXPECT_EQ(buttons[i].key, Key::other) << i;
    }
}

}  // namespace
}  // namespace orvelle::input

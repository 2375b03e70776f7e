#include "input/text/KeystrokeInsertion.h"

#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/FakeDesktop.h"
#include "input/testsupport/UserKeyboard.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace orvelle::input {
namespace {

using testing::DesktopSession;
using testing::UserKeyboard;

TEST(KeystrokeInsertion, TypesLinesDeletesAndPressesKeysInARealField) {
    DesktopSession s;
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.focus("text"));
    testing::LogCapture log;

    EXPECT_EQ(DesktopSession::await<TypingOutcome>([&](auto done) { s.keys.insertText("", done); }), TypingOutcome{});
    EXPECT_EQ(DesktopSession::await<TypingOutcome>([&](auto done) { s.keys.insertText("a\nb", done); }),
              (TypingOutcome{3, true}));
    EXPECT_TRUE(s.fieldHolds("text", "a\nb"));
    const QString name = s.workspace.frontmost()->name;
    EXPECT_FALSE(name.isEmpty());
    EXPECT_TRUE(log.contains("OrvelleMac.insert", "inserted 3 UTF-16 units in 3 chunks into " + name));

    const QString forty(40, u'x');
    EXPECT_EQ(DesktopSession::await<TypingOutcome>([&](auto done) { s.keys.insertText(forty, done); }),
              (TypingOutcome{40, true}));
    EXPECT_TRUE(s.fieldHolds("text", "a\nb" + forty));
    EXPECT_TRUE(log.contains("OrvelleMac.insert", "inserted 40 UTF-16 units in 3 chunks into " + name));

    EXPECT_EQ(DesktopSession::await([&](auto done) { s.keys.deleteBackward(0, done); }), false);
    EXPECT_EQ(DesktopSession::await([&](auto done) { s.keys.deleteBackward(38, done); }), true);
    EXPECT_TRUE(s.fieldHolds("text", "a\nbxx"));
    EXPECT_TRUE(log.contains("OrvelleMac.insert", "deleted 38 characters from " + name));

    // Shift+Left twice selects the last two characters; Right collapses the selection at its end.
    EXPECT_EQ(DesktopSession::await([&](auto done) {
                  s.keys.pressKey(VirtualKey::leftArrow, KeyFlags::shift, 2, done);
              }),
              true);
    EXPECT_TRUE(testing::waitUntil([&] {
        const auto e = s.ax.focusedElement(s.app.pid());
        return e && (*e)->selectedRange() == UnitRange{3, 5};
    }));
    EXPECT_TRUE(log.contains("OrvelleMac.insert", "pressed key 123 2 time(s) in " + name));
    EXPECT_EQ(DesktopSession::await([&](auto done) { s.keys.pressKey(VirtualKey::rightArrow, 0, 1, done); }), true);
    EXPECT_TRUE(testing::waitUntil([&] {
        const auto e = s.ax.focusedElement(s.app.pid());
        return e && (*e)->selectedRange() == UnitRange{5, 5};
    }));
    EXPECT_EQ(DesktopSession::await([&](auto done) { s.keys.pressKey(VirtualKey::leftArrow, 0, -1, done); }), false);
}

TEST(KeystrokeInsertion, MixedScriptTextLandsExactly) {
    DesktopSession s;
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.focus("line"));
    // Latin with accents, CJK, an emoji ZWJ sequence, Arabic with its embedding marks (a tab would move
    // the focus out of a line edit).
    const QString text = QString::fromUtf8("Crème brûlée — 東京で 👩‍💻 and \u202Bمرحبا بالعالم\u202C ß€");
    EXPECT_EQ(DesktopSession::await<TypingOutcome>([&](auto done) { s.keys.insertText(text, done); }),
              (TypingOutcome{text.size(), true}));
    EXPECT_TRUE(s.fieldHolds("line", text)) << s.app.text("line")->toStdString();
    const auto e = s.ax.focusedElement(s.app.pid());
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)->value(), text);
}

// The server's own view of a key: down on any keyboard that feeds the core keyboard.
bool serverHolds(X11Connection& x, const char* keysym) {
    Display* d = x.display();
    char keys[32] = {};
    XQueryKeymap(d, keys);
    const int keycode = XKeysymToKeycode(d, XStringToKeysym(keysym));
    return keys[keycode / 8] & (1 << (keycode % 8));
}

// Modifiers the user holds while a text arrives (the push-to-talk key among them) never combine with
// the typed keys: Right Ctrl with "a" would select everything and the next key replace it. The keys
// are held from the XTest keyboard, as our own keys come, or from the server's keyboard, as a real key
// would; the shortcut watch never sees them let go, and those still held are held again afterwards.
TEST(KeystrokeInsertion, TheUserHoldingModifiersChangesNothingTyped) {
    DesktopSession s;
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.focus("text"));
    std::vector<ShortcutKeySet> watched;
    s.raw.onModifiers([&](const ShortcutKeySet& keys, bool) { watched.push_back(keys); });

    const QString kept = QStringLiteral("Kept as it was.\n");
    const QString typed = QString::fromUtf8("a plain answer, All caps AND café — Zoë at 9:30\nanother line");
    struct Case {
        UserKeyboard::Device device;
        std::vector<const char*> held;
        ShortcutKeySet shortcut;  // what the shortcut watch sees of them
    };
    const std::vector<Case> cases{
        {UserKeyboard::Device::keyboard, {"Control_R"}, {ShortcutModifierKey::fn}},
        {UserKeyboard::Device::xtest, {"Control_R"}, {ShortcutModifierKey::fn}},
        {UserKeyboard::Device::keyboard, {"Control_L", "Shift_L"}, {ShortcutModifierKey::control}},
        {UserKeyboard::Device::xtest, {"Alt_L"}, {ShortcutModifierKey::option}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device == UserKeyboard::Device::keyboard ? "keyboard " : "xtest ") + c.held.front());
        ASSERT_TRUE(s.app.set("text", kept));
        ASSERT_TRUE(s.app.select("text", kept.size(), kept.size()));
        UserKeyboard user(c.device);
        ASSERT_TRUE(user.isOpen());
        for (const char* key : c.held) user.down(key);
        ASSERT_TRUE(testing::waitUntil([&] { return s.raw.modifiersDown() == c.shortcut; }));
        watched.clear();

        EXPECT_EQ(DesktopSession::await<TypingOutcome>([&](auto done) { s.keys.insertText(typed, done); }),
                  (TypingOutcome{typed.size(), true}));
        EXPECT_TRUE(s.fieldHolds("text", kept + typed)) << s.app.text("text")->toStdString();
        // Shift+Left twice with the keys still held selects two characters, not two words.
        EXPECT_EQ(DesktopSession::await([&](auto done) { s.keys.pressKey(VirtualKey::leftArrow, KeyFlags::shift, 2, done); }),
                  true);
        EXPECT_TRUE(testing::waitUntil([&] {
            const auto e = s.ax.focusedElement(s.app.pid());
            const qsizetype end = (kept + typed).size();
            return e && (*e)->selectedRange() == UnitRange{end - 2, end};
        }));
        EXPECT_TRUE(watched.empty()) << "the shortcut watch saw our own releases";
        if (c.device == UserKeyboard::Device::keyboard) {
            for (const char* key : c.held) EXPECT_TRUE(serverHolds(s.x, key)) << key << " is not held again";
        }

        for (const char* key : c.held) user.up(key);
        ASSERT_TRUE(testing::waitUntil([&] { return s.raw.modifiersDown().empty(); }));
        for (const char* key : c.held) EXPECT_FALSE(serverHolds(s.x, key)) << key << " stayed down";
    }
    // Nothing stays down on the XTest keyboard either: a press from it is a press, not a repeat.
    UserKeyboard xtest;
    xtest.down("Control_R");
    EXPECT_TRUE(testing::waitUntil([&] { return s.raw.modifiersDown() == ShortcutKeySet{ShortcutModifierKey::fn}; }));
    xtest.up("Control_R");
    EXPECT_TRUE(testing::waitUntil([&] { return s.raw.modifiersDown().empty(); }));
}

// A long text with characters off the keyboard map goes out in bursts, with the map changed between
// them. The user presses the shortcut and Ctrl in such a pause: the rest of the text still arrives
// as text, and what the field held before stays.
TEST(KeystrokeInsertion, ModifiersPressedDuringALongTextNeverReachTheField) {
    DesktopSession s;
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.focus("text"));
    const QString kept = QStringLiteral("Everything here must stay. ");
    ASSERT_TRUE(s.app.set("text", kept));
    ASSERT_TRUE(s.app.select("text", kept.size(), kept.size()));

    // 400 plain characters first, so that the first pause comes after them; then words with letters
    // that need the map changed.
    QString text;
    while (text.size() < 400) text += QStringLiteral("All at once, a cat ran across Anna's yard. ");
    const QStringList odd{"café", "naïve", "Zoë", "東京", "жук", "€5", "—", "façade", "Ærø", "ĳ"};
    for (int i = 0; text.size() < 1500; ++i)
        text += odd[i % odd.size()] + QStringLiteral(" and a calm sea ") + QString::number(i) + QStringLiteral(". ");

    UserKeyboard user(UserKeyboard::Device::keyboard);
    ASSERT_TRUE(user.isOpen());
    int ourKeys = 0;
    bool pressed = false;
    s.raw.onEvent([&](const RawInputEvent& e) {
        if (!e.ours || e.kind != RawInputEvent::Kind::keyDown || pressed || ++ourKeys < 200) return;
        // Our keys come back while typing waits for the window: that is when the user presses.
        user.down("Control_R");
        user.down("Control_L");
        user.sync();
        pressed = true;
    });
    EXPECT_EQ(DesktopSession::await<TypingOutcome>([&](auto done) { s.keys.insertText(text, done); }),
              (TypingOutcome{text.size(), true}));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(s.fieldHolds("text", kept + text)) << s.app.text("text")->toStdString();
    user.up("Control_L");
    user.up("Control_R");
    user.sync();
    EXPECT_TRUE(testing::waitUntil([&] { return s.raw.modifiersDown().empty(); }));
}

TEST(KeystrokeInsertion, CopyChordIsNeverSentToATerminal) {
    DesktopSession s;
    ASSERT_TRUE(s.ready());
    testing::FakeWorkspace terminal;
    terminal.front = RunningApplication{4242, "XTerm", "xterm"};
    KeystrokeInsertion keys(s.keyboard, terminal);
    EXPECT_EQ(DesktopSession::await([&](auto done) { keys.sendCopyKeystroke(done); }), false);
    terminal.front = RunningApplication{4242, "Gnome-terminal", "gnome-terminal-server"};
    EXPECT_EQ(DesktopSession::await([&](auto done) { keys.sendCopyKeystroke(done); }), false);
    terminal.front = RunningApplication{4242, "Gedit", "gedit"};
    EXPECT_EQ(DesktopSession::await([&](auto done) { keys.sendCopyKeystroke(done); }), true);
}

TEST(KeystrokeInsertion, WithoutAnXServerEveryOperationRefusesAndSaysWhy) {
    SystemClock clock;
    X11Connection none(QByteArray(":65000"));
    ASSERT_FALSE(none.isOpen());
    X11RawInput noRaw(none);
    X11Keyboard keyboard(none, noRaw, clock);
    X11Workspace workspace(none);
    KeystrokeInsertion keys(keyboard, workspace);
    testing::LogCapture log;
    EXPECT_EQ(DesktopSession::await<TypingOutcome>([&](auto done) { keys.insertText("a", done); }), TypingOutcome{});
    EXPECT_EQ(DesktopSession::await([&](auto done) { keys.deleteBackward(1, done); }), false);
    EXPECT_EQ(DesktopSession::await([&](auto done) { keys.pressKey(VirtualKey::leftArrow, 0, 1, done); }), false);
    EXPECT_EQ(DesktopSession::await([&](auto done) { keys.sendCopyKeystroke(done); }), false);
    EXPECT_EQ(log.messages("OrvelleMac.insert"),
              (QStringList{"cannot insert — accessibility trust missing", "cannot delete — accessibility trust missing",
                           "cannot press a key — accessibility trust missing", "cannot copy — accessibility trust missing"}));
}

}  // namespace
}  // namespace orvelle::input

#include "input/text/KeystrokeInsertion.h"

#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/FakeDesktop.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using testing::DesktopSession;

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
    X11Keyboard keyboard(none, clock);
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

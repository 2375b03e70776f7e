/*
 * Tests the recorder first by feeding handle() made-up events, then through the real application
 * filter with Qt key events sent to a line edit. The first way checks verdicts, the growing chord,
 * Escape, labels and stopping halfway; the second checks how keysyms map to modifiers and that
 * other keys are consumed only while listening.
 */
#include "input/shortcut/ShortcutRecorder.h"

#include "testing/QtPrinters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using R = ShortcutRecorder;
using ShortcutRecorderP = R::Pressed;
using T = R::KeyEvent::Type;
using K = ShortcutModifierKey;

// The bit that each modifier has in an event's flags. They are combined with |, so fn with shift
// is 0x820000.
const std::uint64_t fn = 0x800000, ctrl = 0x40000, opt = 0x80000, cmd = 0x100000, shift = 0x20000;

R::KeyEvent flags(std::uint64_t f) { return {T::flagsChanged, 0, false, f, std::nullopt}; }
// A null QString gives an event without characters, while "" gives one whose characters are empty;
// keyLabel() answers "?" to both.
R::KeyEvent down(std::uint16_t code, QString chars = {}, bool repeat = false) {
    return {T::keyDown, code, repeat, 0, chars.isNull() ? std::nullopt : std::optional<QString>(chars)};
}
R::KeyEvent up(std::uint16_t code) { return {T::keyUp, code, false, 0, std::nullopt}; }

TEST(ShortcutRecorder, VerdictsOfChords) {
    struct Case {
        std::vector<R::KeyEvent> events;
        R::Verdict verdict;
    } cases[] = {
        {{flags(fn), flags(0)}, R::Verdict::ready(DictationShortcut::fn)},
        {{flags(ctrl), flags(0)}, R::Verdict::problem("Add another key. Only Right Ctrl works alone.")},
        {{flags(fn | ctrl | opt | cmd), flags(0)}, R::Verdict::problem("Use up to three keys.")},
        {{flags(fn | shift), flags(0)}, R::Verdict::problem("Use only Right Ctrl, Ctrl, Alt or Super.")},
        {{flags(ctrl), down(0x1026, "a"), up(0x1026), flags(0)}, R::Verdict::problem("Use only Right Ctrl, Ctrl, Alt or Super.")},
        // Keys let go during the chord still count.
        {{flags(ctrl), flags(ctrl | opt), flags(ctrl), flags(ctrl | cmd), flags(0)},
         R::Verdict::ready(DictationShortcut::controlOptionCommand)},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, since a verdict outlives its chord and could hide a case
        // that sets none.
        R r;
        for (const auto& e : c.events) r.handle(e);
        EXPECT_EQ(r.verdict(), c.verdict);
        EXPECT_TRUE(r.held().empty());
    }
    // The letter makes the chord a refused one, but pressed() still keeps its keys in order, with
    // the label in capitals.
    R letter;
    for (const auto& e : {flags(ctrl), down(0x1026, "ß"), up(0x1026), flags(0)}) letter.handle(e);
    EXPECT_EQ(letter.pressed(), (std::vector<ShortcutRecorderP>{ShortcutRecorderP::of(K::control), ShortcutRecorderP::other(0x1026, "SS")}));
}

TEST(ShortcutRecorder, HeldGrowsWhileTheVerdictWaitsForTheLastRelease) {
    R r;
    int escapes = 0;
    r.onEscape = [&] { ++escapes; };
    r.handle(flags(fn));
    r.handle(flags(0));
    ASSERT_EQ(r.verdict(), R::Verdict::ready(DictationShortcut::fn));

    r.handle(flags(ctrl));
    EXPECT_EQ(r.held(), (std::vector<ShortcutRecorderP>{ShortcutRecorderP::of(K::control)}));
    // Ctrl is down, so this Escape joins the chord instead of closing. The repeat that follows is
    // ignored, leaving two keys held.
    r.handle(down(53));
    r.handle(down(53, {}, true));
    EXPECT_EQ(r.held(), (std::vector<ShortcutRecorderP>{ShortcutRecorderP::of(K::control), ShortcutRecorderP::other(53, "esc")}));
    EXPECT_EQ(r.verdict(), R::Verdict::ready(DictationShortcut::fn)) << "the last verdict stands meanwhile";
    // Ctrl is still down after this release, so the verdict comes only with the next event.
    r.handle(up(53));
    r.handle(flags(0));
    EXPECT_EQ(r.verdict(), R::Verdict::problem("Use only Right Ctrl, Ctrl, Alt or Super."));
    EXPECT_EQ(escapes, 0);

    // Escape alone asks to close and records nothing; a key-up never seen down changes nothing.
    r.handle(down(53));
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(r.held().empty());
    // With nothing down and no chord begun, nothing is judged: pressed() still has Ctrl and esc
    // from before.
    r.handle(up(0x1030));
    EXPECT_EQ(r.pressed().size(), 2u);

    EXPECT_EQ(R::keyLabel(down(36)), "return");
    EXPECT_EQ(R::keyLabel(down(49, " ")), "space");
    EXPECT_EQ(R::keyLabel(down(0x1040)), "?");
    EXPECT_EQ(R::keyLabel(down(0x1040, "")), "?");

    // Stopping mid-chord drops the chord and keeps the last verdict.
    r.handle(flags(opt));
    r.stop();
    EXPECT_TRUE(r.held().empty());
    // Had stop() not dropped the chord, this release would judge Alt alone and replace the message
    // with the one that asks for another key.
    r.handle(flags(0));
    EXPECT_EQ(r.verdict(), R::Verdict::problem("Use only Right Ctrl, Ctrl, Alt or Super."));
}

// The application-wide monitor: Right Control is fn, key presses never reach the focused widget.
TEST(ShortcutRecorder, MonitorReadsTheApplicationsKeysAndConsumesThem) {
    QLineEdit edit;
    R r;
    r.start();
    // The second start() must change nothing: the single stop() below has to be enough to let keys
    // through again.
    r.start();
    EXPECT_TRUE(r.isListening());
    // The scan code is 0, so an ordinary key's code comes from its Qt key. sendEvent() delivers at
    // once, and the recorder can be checked right after it.
    auto send = [&](QEvent::Type type, int key, quint32 keysym, const QString& text = {}) {
        QKeyEvent e(type, key, Qt::NoModifier, 0, keysym, 0, text);
        return QApplication::sendEvent(&edit, &e);
    };
    send(QEvent::KeyPress, Qt::Key_Control, XK_Control_R);
    send(QEvent::KeyPress, Qt::Key_Alt, XK_Alt_L);
    // The second event carries both bits, but only Alt is new, so it is added after Right Ctrl.
    EXPECT_EQ(r.held(), (std::vector<ShortcutRecorderP>{ShortcutRecorderP::of(K::fn), ShortcutRecorderP::of(K::option)}));
    send(QEvent::KeyRelease, Qt::Key_Alt, XK_Alt_L);
    send(QEvent::KeyRelease, Qt::Key_Control, XK_Control_R);
    EXPECT_EQ(r.verdict(), R::Verdict::ready(DictationShortcut::fnOption));

    send(QEvent::KeyPress, Qt::Key_X, XK_x, "x");
    send(QEvent::KeyRelease, Qt::Key_X, XK_x, "x");
    EXPECT_TRUE(edit.text().isEmpty()) << "consumed";
    EXPECT_EQ(r.pressed().back().label, "X");
    r.stop();
    EXPECT_FALSE(r.isListening());
    // The filter went with stop(), so this key reaches the line edit, which "x" did not.
    send(QEvent::KeyPress, Qt::Key_Y, XK_y, "y");
    EXPECT_EQ(edit.text(), "y");
}

}  // namespace
}  // namespace orvelle::input

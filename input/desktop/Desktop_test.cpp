#include "input/desktop/AtSpiAccessibility.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11Keyboard.h"
#include "input/desktop/X11RawInput.h"
#include "input/desktop/X11Workspace.h"
#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/TextFieldsApp.h"

#include "testing/EventLoop.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <poll.h>

namespace orvelle::input {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

TEST(AtSpiOffsets, CodePointsAndUnits) {
    const QString text = QString::fromUtf8("a😀b");
    EXPECT_EQ(AtSpiAccessibility::unitsFromCodePoints(text, 2), 3);
    EXPECT_EQ(AtSpiAccessibility::unitsFromCodePoints(text, 9), 4);
    EXPECT_EQ(AtSpiAccessibility::codePointsFromUnits(text, 3), 2);
    EXPECT_EQ(AtSpiAccessibility::codePointsFromUnits(text, 4), 3);
}

// Terminals are known by their window's class (WM_CLASS instance, or class as people know it); they
// paste with Ctrl + Shift + V.
TEST(Workspace, TerminalsAreKnownByTheirWindowClass) {
    struct Case {
        const char* instance;
        const char* className;
        bool terminal;
    };
    const Case cases[] = {
        {"xterm", "XTerm", true},
        {"gnome-terminal-server", "Gnome-terminal", true},
        {"stterm-256color", "St", true},
        {"st-256color", "st-256color", true},
        {"konsole", "konsole", true},
        {"Alacritty", "Alacritty", true},
        {"gedit", "Gedit", false},
        {"navigator", "firefox", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        const RunningApplication app{.pid = 1, .name = c.className, .appId = QString(c.instance).toLower()};
        EXPECT_EQ(Workspace::isTerminal(app), c.terminal);
    }
    EXPECT_EQ(Workspace::pasteKeys(true), "Ctrl + Shift + V");
    EXPECT_EQ(Workspace::pasteKeys(false), "Ctrl + V");
}

// What holds the keyboard in our own window: a field takes typed text, a button does not (typed there,
// each space would press it).
TEST(Workspace, OurOwnWindowTellsAFieldFromAButton) {
    X11Connection x;
    ASSERT_TRUE(x.isOpen());
    X11Workspace workspace(x);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* button = new QPushButton(QStringLiteral("Remove"));
    column->addWidget(field);
    column->addWidget(button);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing::waitUntil([&] { return window.isActiveWindow(); }));
    field->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(workspace.ownFocusTakesText(), std::optional(true));
    button->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(workspace.ownFocusTakesText(), std::optional(false));
}

TEST(Desktop, TypesIntoTheTestWindowAndReadsBack) {
    X11Connection x;
    ASSERT_TRUE(x.isOpen());
    SystemClock clock;
    X11RawInput raw(x);
    X11Keyboard keyboard(x, raw, clock);
    X11Workspace workspace(x);
    AtSpiAccessibility ax;
    ASSERT_TRUE(keyboard.isAvailable());
    ASSERT_TRUE(ax.isTrusted());
    testing::TextFieldsApp app;
    ASSERT_TRUE(app.isRunning());
    ASSERT_TRUE(app.focus("line"));
    ASSERT_TRUE(waitUntil([&] { auto f = workspace.frontmost(); return f && f->pid == app.pid(); }));
    ASSERT_TRUE(waitUntil([&] { return ax.focusedElement(app.pid()).has_value(); }));

    const QString text = QString::fromUtf8("Hé 你好 😀 مرحبا!");
    std::optional<TypingOutcome> typed;
    keyboard.type(text, [&](TypingOutcome outcome) { typed = outcome; });
    ASSERT_TRUE(waitUntil([&] { return typed.has_value(); }));
    EXPECT_EQ(*typed, (TypingOutcome{text.size(), true}));
    EXPECT_TRUE(waitUntil([&] { return app.text("line") == text; }, 5s));
    auto element = ax.focusedElement(app.pid());
    ASSERT_TRUE(element);
    EXPECT_EQ((*element)->value(), text);
    EXPECT_EQ((*element)->selectedRange(), (UnitRange{text.size(), text.size()}));
}

}  // namespace
}  // namespace orvelle::input

namespace orvelle::input {
namespace {

// More different characters than there are spare key codes.
QString mixedScripts() {
    const QStringList parts{QString::fromUtf8("Crème brûlée à l'été. "), QString::fromUtf8("東京の天気は晴れです。"),
                            QString::fromUtf8("👩‍💻 👨‍👩‍👧 🏳️‍🌈 "), QString::fromUtf8("مرحبا بالعالم، كيف حالك؟ "),
                            QString::fromUtf8("Ελληνικά και русский текст. "), QString::fromUtf8("한국어 문장입니다. ")};
    return parts.join(QString());
}

// Whether the field holds `text` once the window has taken every key sent so far: a key typed now arrives
// after all of them.
::testing::AssertionResult holdsAfterAllSent(testing::DesktopSession& s, const QString& field, const QString& text) {
    const auto marker = testing::DesktopSession::await<TypingOutcome>([&](auto done) { s.keys.insertText("#", done); });
    if (marker != TypingOutcome{1, true}) return ::testing::AssertionFailure() << "the marker was not typed";
    if (s.fieldHolds(field, text + "#")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the field holds " << s.app.text(field).value_or(QString()).toStdString();
}

// More different characters than spare key codes: the codes are lent out batch after batch, and every
// character must still land as itself.
TEST(Desktop, LongMixedTextReusesTheSpareKeyCodesExactly) {
    testing::DesktopSession s;
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.focus("line"));
    const QString text = mixedScripts().repeated(3);
    const int remapsBefore = s.keyboard.remapCount();
    EXPECT_EQ(testing::DesktopSession::await<TypingOutcome>([&](auto done) { s.keys.insertText(text, done); }),
              (TypingOutcome{text.size(), true}));
    EXPECT_GT(s.keyboard.remapCount() - remapsBefore, 2);
    const bool landed = s.fieldHolds("line", text);
    const QString got = s.app.text("line").value_or(QString());
    qsizetype i = 0;
    while (i < got.size() && i < text.size() && got[i] == text[i]) ++i;
    EXPECT_TRUE(landed) << "first difference at " << i << ": " << got.mid(i, 10).toStdString();
    const auto e = s.ax.focusedElement(s.app.pid());
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)->value(), text);
}

// Types, stopping the window for `stall` right after the first new mapping, with its keys on the way;
// returns once the window runs again. No outcome when typing ended or the window never stopped.
std::optional<TypingOutcome> typeStoppingTheWindow(testing::DesktopSession& s, std::chrono::milliseconds stall,
                                                   const std::function<void(std::function<void(TypingOutcome)>)>& typing) {
    const pid_t window = pid_t(s.app.pid());
    const int remapsBefore = s.keyboard.remapCount();
    bool stopped = false, resumed = false;
    QObject scope;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stopped || s.keyboard.remapCount() == remapsBefore) return;
        stopped = ::kill(window, SIGSTOP) == 0;
        QTimer::singleShot(stall, &scope, [&] { resumed = ::kill(window, SIGCONT) == 0; });
    });
    watch.start(1);
    auto typed = testing::DesktopSession::await<TypingOutcome>(typing);
    watch.stop();
    if (stopped && !waitUntil([&] { return resumed; }, 10s)) ::kill(window, SIGCONT);
    EXPECT_TRUE(stopped) << "the window was never stopped";
    return stopped ? typed : std::nullopt;
}

// A window that stops for a while as the key map has to change: one that comes back before the ping
// timeout gets every character; one that does not gets no character it was not sent, only typing that
// stops early and says so.
TEST(Desktop, AWindowThatStallsWhileTheMapChangesGetsNoWrongCharacter) {
    struct Case {
        const char* name;
        std::chrono::milliseconds stall;
        bool typed;
    };
    const QString text = QString::fromUtf8("Ελληνικά και русский текст. 東京の天気は晴れです。한국어 문장입니다. ").repeated(4);
    // The margins leave room for a test machine busy with other tests: the window comes back well within
    // the timeout, or stays away well past it.
    for (const Case c : {Case{"back in time", 300ms, true}, Case{"gone too long", 5000ms, false}}) {
        SCOPED_TRACE(c.name);
        testing::DesktopSession s;
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(s.focus("line"));
        s.keyboard.pingTimeout = 2000ms;
        const auto typed = typeStoppingTheWindow(s, c.stall, [&](auto done) { s.keyboard.type(text, done); });
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->complete, c.typed);
        if (c.typed) {
            EXPECT_EQ(typed->units, text.size());
            EXPECT_TRUE(s.fieldHolds("line", text));
            continue;
        }
        // Let the window take everything it was sent, then it holds the beginning reported and nothing else.
        EXPECT_LT(typed->units, text.size());
        EXPECT_TRUE(holdsAfterAllSent(s, "line", text.left(typed->units)));
    }
}

// A window that stops answering while a later line needs a new key map: typing gives up there and types
// nothing more of the text (no later line after a hole), and says how far it got.
TEST(Desktop, TypingThatGivesUpBetweenLinesTypesNothingMore) {
    testing::DesktopSession s;
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.focus("text"));
    s.keyboard.pingTimeout = 800ms;
    const QString first = QStringLiteral("The first line is on the keyboard.");
    const QString second = QString::fromUtf8("Ελληνικά και русский текст. 東京の天気は晴れです。한국어 문장입니다. ").repeated(4);
    const QString text = first + "\n" + second + "\nThe last line.";
    // The second line's first new mapping stops the window for longer than the ping's time.
    const auto typed = typeStoppingTheWindow(s, 2500ms, [&](auto done) { s.keys.insertText(text, done); });
    ASSERT_TRUE(typed);
    EXPECT_FALSE(typed->complete);
    EXPECT_GT(typed->units, first.size()) << "the first line and its break went out";
    EXPECT_LT(typed->units, first.size() + 1 + second.size()) << "the stop came in the second line";
    EXPECT_TRUE(holdsAfterAllSent(s, "text", text.left(typed->units)));
}

// The window answered, but this process was the one held up past the ping's time, with the answer read
// into Xlib's queue by another round trip: typing goes on.
TEST(Desktop, TypingGoesOnWhenThisProcessWasTheOneHeldUp) {
    testing::DesktopSession s;
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.focus("line"));
    s.keyboard.pingTimeout = 300ms;
    // The map changes again after the held-up ping.
    const QString text = mixedScripts();
    Display* d = s.x.display();
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    const int remapsBefore = s.keyboard.remapCount();
    bool held = false, answerQueued = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (held || s.keyboard.remapCount() == remapsBefore) return;
        held = true;
        // The ping after the new mapping was just sent: let its time run out...
        const auto until = std::chrono::steady_clock::now() + s.keyboard.pingTimeout + 100ms;
        while (std::chrono::steady_clock::now() < until) {
        }
        // ...and wait for the window's answer to be in Xlib's queue, where the socket no longer shows it.
        // Each look reads what the server sent into the queue and takes nothing out.
        struct Look {
            Atom ping;
            bool found = false;
        } look{ping};
        const auto giveUpAt = std::chrono::steady_clock::now() + 10s;
        while (!look.found && std::chrono::steady_clock::now() < giveUpAt) {
            XEvent unused;
            XCheckIfEvent(
                d, &unused,
                [](Display* display, XEvent* e, XPointer arg) -> Bool {
                    auto* l = reinterpret_cast<Look*>(arg);
                    l->found = l->found || (e->type == ClientMessage && e->xclient.window == DefaultRootWindow(display) &&
                                            Atom(e->xclient.data.l[0]) == l->ping);
                    return False;
                },
                reinterpret_cast<XPointer>(&look));
            if (look.found) break;
            pollfd socket{ConnectionNumber(d), POLLIN, 0};
            ::poll(&socket, 1, 50);
        }
        answerQueued = look.found;
    });
    watch.start(1);
    const auto typed = testing::DesktopSession::await<TypingOutcome>([&](auto done) { s.keyboard.type(text, done); });
    watch.stop();
    ASSERT_TRUE(held);
    ASSERT_TRUE(answerQueued) << "the window never answered the held-up ping";
    EXPECT_GE(s.keyboard.remapCount() - remapsBefore, 2);
    EXPECT_EQ(typed, (TypingOutcome{text.size(), true}));
    EXPECT_TRUE(s.fieldHolds("line", text));
}

}  // namespace
}  // namespace orvelle::input

/*
 * Drives a CorrectionWatcher from the opening of a window to its close and checks what comes out:
 * the callbacks gathered in Outcomes and the lines it logs. Two tests run on a real desktop
 * session and wait for real events; the others use WatcherLogic, whose fakes and manual clock let
 * time pass only through clock.advance. The order is the same throughout: the field gets its text,
 * the window opens, the anchoring read finds the dictated text, and only then do edits, keys or
 * focus changes follow. Within one test the watcher and the log live on from window to window, so
 * later steps build on earlier ones.
 */
#include "input/text/CorrectionWatcher.h"

#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/FakeDesktop.h"
#include "input/testsupport/UserKeyboard.h"
#include "input/text/Selection.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using namespace std::chrono_literals;
using Key = RawInputEvent::Key;
using Kind = RawInputEvent::Kind;
using Reason = CorrectionWatcher::CloseReason;
// The log category the watcher's lines are looked up under. An empty list for it says only that
// nothing was logged here.
const QString corrections = QStringLiteral("OrvelleMac.corrections");

// Keeps the watcher's callbacks in order of arrival. Each onRules call adds one entry, itself a
// list, so rules.size() counts calls and rules[0].size() counts rules. The lambdas hold this
// object's address, so it has to stay in place after wire().
struct Outcomes {
    std::vector<std::vector<CorrectionRule::Rule>> rules;
    std::vector<CorrectionRule::Refusal> refusals;
    std::vector<QString> abandoned;
    void wire(CorrectionWatcher& w) {
        w.onRules = [this](const auto& r, const QString&) { rules.push_back(r); };
        w.onRefusal = [this](CorrectionRule::Refusal r, const auto&, const auto&, const QString&) { refusals.push_back(r); };
        w.onAbandoned = [this](const QString& reason, const QString&) { abandoned.push_back(reason); };
    }
};

// The whole loop on the real desktop: our typing is not the user's, the user's edit and Return are.
TEST(CorrectionWatcher, LearnsFromARealEditConfirmedWithReturn) {
    testing::DesktopSession s;
    ASSERT_TRUE(s.ready());
    X11GlobalInputMonitor input(s.raw);
    Selection sel(s.ax, s.workspace, s.keys, *QGuiApplication::clipboard(), s.clock);
    CorrectionWatcher watcher(sel, input);
    Outcomes out;
    out.wire(watcher);
    // Capturing starts before open(), or the "window opened" line would be missed.
    testing::LogCapture log;
    testing::UserKeyboard user;

    ASSERT_TRUE(s.focus("line"));
    ASSERT_TRUE(s.app.set("line", "Note: "));
    // "Note: " is six units long, so 6, 6 puts the caret at its end and the dictated text lands
    // behind a prefix that is not ours.
    ASSERT_TRUE(s.app.select("line", 6, 6));
    const QString dictated = "I saw teh dog";
    ASSERT_EQ(testing::DesktopSession::await<TypingOutcome>([&](auto done) { s.keys.insertText(dictated, done); }),
              (TypingOutcome{dictated.size(), true}));
    ASSERT_TRUE(s.fieldHolds("line", "Note: " + dictated));
    watcher.open(dictated);
    ASSERT_TRUE(watcher.hasWindow());
    const QString appId = s.workspace.frontmost()->appId;
    // The 13 units are the dictated text alone; the six of the prefix are not counted.
    EXPECT_TRUE(log.contains(corrections, "window opened — " + appId + ", 13 units"));

    // The user selects "teh", types "the" and confirms.
    ASSERT_TRUE(testing::waitUntil([&] { return watcher.latestText().has_value(); }));  // anchored
    ASSERT_TRUE(s.app.select("line", 12, 15));
    // The first key replaces the selection, the other two go in behind it.
    for (const char* k : {"t", "h", "e"}) user.tap(k);
    ASSERT_TRUE(s.fieldHolds("line", "Note: I saw the dog"));
    // The field's change reaches the watcher through the accessibility bus.
    ASSERT_TRUE(testing::waitUntil([&] { return watcher.latestText() == "Note: I saw the dog"; }));
    user.tap("Return");
    // On a loaded machine the X server now and then drops a synthetic key before the raw-event watch sees
    // it; a person would press again, and so does the test, once.
    if (!testing::waitUntil([&] { return !watcher.hasWindow(); }, std::chrono::seconds(4))) user.tap("Return");
    // Covers both ways here: after a close in the first wait it passes at once, otherwise it gives
    // the second Return its time.
    ASSERT_TRUE(testing::waitUntil([&] { return !watcher.hasWindow(); }));
    // Asserted, not expected, because the next line indexes the list. One call with one rule is
    // wanted: only the changed word, not the sentence around it.
    ASSERT_EQ(out.rules.size(), 1u) << log.messages(corrections).join('\n').toStdString();
    EXPECT_EQ(out.rules[0], (std::vector<CorrectionRule::Rule>{{"teh", "the"}}));
    EXPECT_TRUE(log.contains(corrections, "1 rule(s) found in " + appId));
    const auto lines = log.messages(corrections);
    ASSERT_FALSE(lines.isEmpty());
    // The number of reads depends on timing on a real desktop, so the comparison stops in front of
    // it.
    EXPECT_TRUE(lines.last().startsWith("window closed — committed, " + appId + ", reads "));
}

// The watched application goes away: the window closes, nothing is read from a vanished element.
TEST(CorrectionWatcher, ClosesWhenTheWatchedApplicationQuits) {
    testing::DesktopSession s;
    ASSERT_TRUE(s.ready());
    X11GlobalInputMonitor input(s.raw);
    Selection sel(s.ax, s.workspace, s.keys, *QGuiApplication::clipboard(), s.clock);
    CorrectionWatcher watcher(sel, input);
    testing::LogCapture log;
    ASSERT_TRUE(s.focus("text"));
    ASSERT_TRUE(s.app.set("text", "dictated words"));
    // No wait for the anchoring here: the window exists as soon as open() returns, and the quit
    // has to close it whatever stage it has reached.
    watcher.open("dictated words");
    ASSERT_TRUE(watcher.hasWindow());
    s.app.kill();
    // The end of the process is noticed through the event loop, so the close cannot be expected
    // right after kill().
    ASSERT_TRUE(testing::waitUntil([&] { return !watcher.hasWindow(); }));
    EXPECT_TRUE(log.messages(corrections).last().startsWith("window closed — appQuit"));
}

// A watcher on fakes. Members are built in the order they are declared and each takes references
// to earlier ones: connection, raw input, keyboard, keys, selection, watcher. Moving one up would
// hand out a reference to something not yet built. The X11 objects are there because Selection
// needs a KeystrokeInsertion; the watcher's events come from the fake monitor instead.
struct WatcherLogic : ::testing::Test {
    testing::ManualClock clock;
    X11Connection noX{QByteArray(":65000")};
    X11RawInput noRaw{noX};
    X11Keyboard keyboard{noX, noRaw, clock};
    testing::FakeWorkspace workspace;
    KeystrokeInsertion keys{keyboard, workspace};
    testing::FakeAccessibility ax;
    testing::FakeInputMonitor input;
    Selection sel{ax, workspace, keys, *QGuiApplication::clipboard(), clock};
    CorrectionWatcher watcher{sel, input};
    Outcomes out;
    testing::LogCapture log;
    std::shared_ptr<testing::FakeElement> field = std::make_shared<testing::FakeElement>();
    // The process id 42 is also the key under which SetUp() and the tests file the focused element
    // in ax.focus; the two have to agree.
    RunningApplication editor{42, "Editor", "editor"};

    void SetUp() override {
        out.wire(watcher);
        workspace.front = editor;
        // The fake shares the element with the test, so a later change to field->text is what the
        // next read returns.
        ax.focus[42] = std::static_pointer_cast<AxElement>(field);
    }
    // Opens a window and lets the anchoring read happen. It does not check that a window is still
    // there afterwards: when the dictated text is not in the field, none is.
    void openWith(const QString& fieldText, const QString& dictated) {
        field->text = fieldText;
        watcher.open(dictated);
        clock.advance(150ms);  // anchoring
    }
    // On an empty log the index is -1, for which value() gives an empty string; last() must not be
    // called on an empty list.
    QString lastLine() const { return log.messages(corrections).value(log.messages(corrections).size() - 1); }
};

TEST_F(WatcherLogic, NoWindowWithoutAFieldToWatch) {
    // Process 1 is the fake workspace's own, so this is our own window in front. The next case is
    // an application with an empty id. Neither opens a window or leaves a line.
    workspace.front = RunningApplication{1, "Orvelle", "orvelle"};
    watcher.open("x");
    workspace.front = RunningApplication{9, "NoClass", ""};
    watcher.open("x");
    EXPECT_FALSE(watcher.hasWindow());
    EXPECT_TRUE(log.messages(corrections).isEmpty());

    workspace.front = editor;
    field->secure = true;
    watcher.open("x");
    EXPECT_FALSE(watcher.hasWindow());
    // The whole list is compared: the refusal of a secure field is logged, and it is the only line
    // up to here.
    EXPECT_EQ(log.messages(corrections), QStringList{"refused — secure field in editor"});

    // A focus that appears a moment later: opened after the wait, without blocking.
    field->secure = false;
    ax.focus.erase(42);
    ax.focusAfterFirstRead[42] = std::static_pointer_cast<AxElement>(field);
    watcher.open("x");
    EXPECT_FALSE(watcher.hasWindow());
    // The first read found no focus; the second, 250 ms later, finds the element and opens the
    // window.
    clock.advance(250ms);
    EXPECT_TRUE(watcher.hasWindow());
    // Without this close the next open() would first end the running window as replaced.
    watcher.close(Reason::replaced);
    ax.focus.erase(42);
    watcher.open("x");
    clock.advance(250ms);
    EXPECT_TRUE(log.contains(corrections, "no focused element in editor (-25212)"));
}

TEST_F(WatcherLogic, AnchorsTheLastOccurrenceAndSettlesItsStretch) {
    openWith("teh end, I saw teh dog. Bye", "teh");
    ASSERT_TRUE(watcher.hasWindow());
    field->text = QStringLiteral("teh end, I saw the dog. Bye");
    // Setting the text changes only what a read returns. changeValue() is what tells the watcher
    // of it.
    ax.changeValue();
    input.keyDown();
    input.keyDown(Key::returnKey);
    // The later occurrence is the watched one: had the first been anchored, the stretch would still read
    // "teh" and the learner would refuse it as unchanged.
    EXPECT_FALSE(watcher.hasWindow());
    // The first "teh" stands at 0, the watched one at 15. Only the later one was edited, so the
    // rule can come from that stretch alone.
    ASSERT_EQ(out.rules.size(), 1u);
    EXPECT_EQ(out.rules[0], (std::vector<CorrectionRule::Rule>{{"teh", "the"}}));
    EXPECT_TRUE(out.refusals.empty());

    // Return without an edit of the text: unchanged, refused, closed "ignored".
    openWith("I saw teh dog", "I saw teh dog");
    // The keypad's Enter confirms just as Return does.
    input.keyDown(Key::keypadEnter);
    // The sum runs over the whole test: one rules call from the first window and exactly one more
    // callback from this one.
    ASSERT_EQ(out.refusals.size() + out.rules.size(), 2u);
    EXPECT_EQ(out.refusals.back(), CorrectionRule::Refusal::unchanged);
    EXPECT_TRUE(log.contains(corrections, "no rule — unchanged, editor"));
    EXPECT_TRUE(lastLine().startsWith("window closed — ignored, editor"));

    // The whole text deleted: nothing to learn from.
    openWith("I saw teh dog", "I saw teh dog");
    field->text = QString();
    ax.changeValue();
    input.keyDown(Key::returnKey);
    // With the field empty the watched stretch is gone, which is reported as unreadable and not as
    // ignored.
    EXPECT_TRUE(lastLine().startsWith("window closed — unreadable, editor")) << log.messages(corrections).join('\n').toStdString();

    // The text is not in the field at the anchoring read.
    out.abandoned.clear();
    openWith("something else", "I saw teh dog");
    EXPECT_TRUE(log.contains(corrections, "our text is not in the field — editor"));
    EXPECT_FALSE(watcher.hasWindow());
    // An abandoned window is reported only after some user event. WindowsEndByTimeFocusQuitAndSize
    // shows the other side with a mouse button.
    EXPECT_TRUE(out.abandoned.empty()) << "no user event yet";
}

TEST_F(WatcherLogic, ReturnElsewhereAndOurOwnKeysSettleNothing) {
    openWith("I saw teh dog", "I saw teh dog");
    // The last argument marks the event as one of our own, so it must not confirm anything.
    input.send(Kind::keyDown, Key::returnKey, true);
    EXPECT_TRUE(watcher.hasWindow()) << "our own Return";
    workspace.front = RunningApplication{77, "Chat", "chat"};
    input.keyDown(Key::returnKey);
    EXPECT_TRUE(watcher.hasWindow()) << "Return in another application only counts as activity";
    // Back in the editor the same window still learns from the edit, which shows that neither
    // earlier Return had used it up.
    workspace.front = editor;
    field->text = QStringLiteral("I saw the dog");
    ax.changeValue();
    input.keyDown(Key::returnKey);
    ASSERT_EQ(out.rules.size(), 1u);
    EXPECT_EQ(out.rules[0], (std::vector<CorrectionRule::Rule>{{"teh", "the"}}));
}

TEST_F(WatcherLogic, WindowsEndByTimeFocusQuitAndSize) {
    openWith("abc", "abc");
    // Nobody touched anything, so the window ends as idle and onAbandoned stays silent.
    clock.advance(12s);
    EXPECT_TRUE(lastLine().startsWith("window closed — idle"));
    EXPECT_TRUE(out.abandoned.empty());

    openWith("abc", "abc");
    // A mouse button counts as user activity, and with it the same idle end is now reported as
    // abandoned.
    input.send(Kind::buttonDown);
    clock.advance(13s);  // idleness is judged once a second
    // The full comparison also shows that the first, untouched window added nothing.
    EXPECT_EQ(out.abandoned, std::vector<QString>{"idle"});

    openWith("abc", "abc");
    // A key every second keeps idleness away, so only the hard limit can end the window. The bound
    // of 50 rounds stops the loop should that never happen, and the next check then fails.
    for (int i = 0; i < 50 && watcher.hasWindow(); ++i) {
        input.keyDown();
        clock.advance(1s);
    }
    EXPECT_TRUE(lastLine().startsWith("window closed — hardLimit"));

    openWith("abc", "abc");
    auto other = std::make_shared<testing::FakeElement>();
    // Another element under the same process id: the application stays in front and only its focus
    // moves.
    ax.focus[42] = std::static_pointer_cast<AxElement>(other);
    clock.advance(400ms);  // polled from the start since the quiet window above
    EXPECT_TRUE(lastLine().startsWith("window closed — focusLeft")) << log.messages(corrections).join('\n').toStdString();
    // The windows below need the original element back in focus.
    ax.focus[42] = std::static_pointer_cast<AxElement>(field);

    openWith("abc", "abc");
    // The fake reports the end of the process within the call, so no time has to pass before the
    // check.
    workspace.terminate(42);
    EXPECT_TRUE(lastLine().startsWith("window closed — appQuit"));

    openWith("abc", "abc");
    // No change is announced here; the poll has to notice the 20001 units by itself.
    field->text = QString(20001, u'a');
    clock.advance(400ms);
    EXPECT_TRUE(lastLine().startsWith("window closed — tooLong"));

    openWith("abc", "abc");
    watcher.open("abc");
    // No time passes between the anchoring and the second open(), so the counters stand at one
    // read and no notifications.
    EXPECT_TRUE(log.contains(corrections, "window closed — replaced, editor, reads 1, notifications 0"));
    watcher.close(Reason::replaced);
}

TEST_F(WatcherLogic, QuietApplicationsArePolled) {
    openWith("abc", "abc");
    // A key without any announced change is what makes the application look quiet; 1.5 s later the
    // watcher has switched to polling.
    input.keyDown();
    clock.advance(1500ms);
    EXPECT_TRUE(log.contains(corrections, "no value-changed in editor — polling instead"));
    EXPECT_TRUE(watcher.pollsFromTheStart().contains("editor"));
    field->text = QStringLiteral("abd");
    // focusReads is a running total, so the check compares it with its value just before the wait.
    const int readsBefore = ax.focusReads;
    clock.advance(400ms);
    EXPECT_GT(ax.focusReads, readsBefore);
    watcher.close(Reason::replaced);

    // Later windows of the same application poll from the start, without a value watch.
    openWith("abc", "abc");
    // No watcher registered with the fake shows that the value watch was left out. This rests on
    // the watcher remembering "editor" beyond the window closed above.
    EXPECT_TRUE(ax.watchers.empty());
    watcher.close(Reason::replaced);
}

}  // namespace
}  // namespace orvelle::input

/*
 * Puts both questions to a FocusedElementProbe, first on a real desktop and then on fakes. The
 * free functions probe() and check() wait for the answer in the event loop; probeNow() and
 * checkNow() do not wait, so an empty result there means the answer is still pending. The logic
 * tests change one fake step by step, and each step relies on the state the earlier ones left.
 * Answers are compared with their exact reason or log line, since several different cases share
 * the same yes or no.
 */
#include "input/text/FocusedElementProbe.h"

#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/FakeDesktop.h"
#include "input/text/Selection.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using namespace std::chrono_literals;
using testing::FakeElement;
using P = TextFieldProbe;
// The category check() logs under; probeTextField() gives its reasons in its result instead.
const QString selectionLog = QStringLiteral("OrvelleMac.selection");

// Comes back empty when no answer arrived within 5 s, so a lost callback fails the comparison
// instead of hanging the test.
std::optional<P> probe(FocusedElementProbe& p) {
    std::optional<P> out;
    p.probeTextField([&](P r) { out = r; });
    testing::waitUntil([&] { return out.has_value(); }, 5s);
    return out;
}

// Compare the result with EXPECT_EQ: an optional that holds false is itself true when tested as a
// condition.
std::optional<bool> check(FocusedElementProbe& p) {
    std::optional<bool> out;
    p.checkEditableSelection([&](bool r) { out = r; });
    testing::waitUntil([&] { return out.has_value(); }, 5s);
    return out;
}

TEST(FocusedElementProbe, RealFieldsPasswordAndSelections) {
    testing::DesktopSession s;
    ASSERT_TRUE(s.ready());
    Selection sel(s.ax, s.workspace, s.keys, *QGuiApplication::clipboard(), s.clock);
    FocusedElementProbe p(sel);
    testing::LogCapture log;
    const QString name = "orvelle-textfields";

    ASSERT_TRUE(s.focus("line"));
    EXPECT_EQ(probe(p), P::field());
    ASSERT_TRUE(s.app.set("line", "pick some words"));
    // In "pick some words" the units 5 to 9, end exclusive, are "some".
    ASSERT_TRUE(s.app.select("line", 5, 9));
    EXPECT_EQ(check(p), true);
    EXPECT_TRUE(log.contains(selectionLog, "selection check — " + name + ": text, visible selection"))
        << log.messages(selectionLog).join('|').toStdString();
    // Equal ends leave only a caret, a range of length 0.
    ASSERT_TRUE(s.app.select("line", 5, 5));
    EXPECT_EQ(check(p), false);
    EXPECT_TRUE(log.contains(selectionLog, "selection check — " + name + ": text, nothing selected"));

    ASSERT_TRUE(s.focus("password"));
    // The same secure field gives cannotTell to one question and a plain false to the other.
    EXPECT_EQ(probe(p), P::cannotTell(name + ": secure field"));
    EXPECT_EQ(check(p), false);
    EXPECT_TRUE(log.contains(selectionLog, "selection check — " + name + ": secure field"));
}

// The desktop starts its accessibility bus only when its Accessibility switch is turned on; a reader built
// before that must see the bus once it is there, without a restart.
TEST(FocusedElementProbe, SeesTheAccessibilityBusStartedAfterTheReaderWasBuilt) {
    // The outer run only starts this same test again in a private desktop and reports its exit
    // code. Everything below the return runs in the child, so the bus started there does not touch
    // the user's session.
    if (!testing::isChildTest()) {
        const auto child = testing::runTestInPrivateDesktop(
            QStringLiteral("FocusedElementProbe.SeesTheAccessibilityBusStartedAfterTheReaderWasBuilt"));
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    testing::DesktopSession s;
    // Checks single parts instead of ready(). Accessibility is not among them, since it has to be
    // missing at this point.
    ASSERT_TRUE(s.x.isOpen() && s.keyboard.isAvailable() && s.app.isRunning());
    Selection sel(s.ax, s.workspace, s.keys, *QGuiApplication::clipboard(), s.clock);
    FocusedElementProbe p(sel);
    // Without this the end of the test would prove nothing: a bus that was there from the start
    // would pass as well.
    ASSERT_FALSE(s.ax.isTrusted());
    EXPECT_EQ(probe(p), P::cannotTell("no accessibility trust"));

    // The switch is turned on: the desktop starts the bus launcher and sets its switch.
    QProcess launcher;
    launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    ASSERT_TRUE(launcher.waitForStarted());
    // A started process is not yet a registered service. The property below can be set only once
    // the name is on the session bus.
    ASSERT_TRUE(testing::waitUntil(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(); },
        10s));
    QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Status"));
    // From here on failures are expected, not asserted, so that the test still reaches the lines
    // that end the launcher.
    EXPECT_TRUE(status.setProperty("IsEnabled", true));

    // The same reader now finds the focused field.
    EXPECT_TRUE(s.focus("line"));
    // Neither the reader nor the probe was built anew; the answer has changed because the bus
    // appeared.
    EXPECT_EQ(probe(p), P::field());

    // Asks the launcher to end and gives it up to 5 s.
    launcher.terminate();
    launcher.waitForFinished(5000);
}

// The probe on fakes and a manual clock. The declaration order is the construction order, and each
// member refers to ones above it, so it must be kept. The field is not focused until a test files
// it in ax.focus or ax.focusAfterFirstRead under the front application's process id.
struct ProbeLogic : ::testing::Test {
    testing::ManualClock clock;
    X11Connection noX{QByteArray(":65000")};
    X11RawInput noRaw{noX};
    X11Keyboard keyboard{noX, noRaw, clock};
    testing::FakeWorkspace workspace;
    KeystrokeInsertion keys{keyboard, workspace};
    testing::FakeAccessibility ax;
    Selection sel{ax, workspace, keys, *QGuiApplication::clipboard(), clock};
    FocusedElementProbe p{sel};
    testing::LogCapture log;
    std::shared_ptr<FakeElement> field = std::make_shared<FakeElement>();

    // For questions answered within the call. Where a second look is due, the tests pass their own
    // callback and advance the clock.
    std::optional<P> probeNow() {
        std::optional<P> out;
        p.probeTextField([&](P r) { out = r; });
        return out;
    }
    std::optional<bool> checkNow() {
        std::optional<bool> out;
        p.checkEditableSelection([&](bool r) { out = r; });
        return out;
    }
};

TEST_F(ProbeLogic, AnswersBeforeAnyElement) {
    workspace.front.reset();
    EXPECT_EQ(probeNow(), P::cannotTell("no frontmost application"));
    // Process 1 is the fake workspace's own, which makes this our own window.
    workspace.front = RunningApplication{1, "Orvelle", "orvelle"};
    EXPECT_EQ(probeNow(), P::cannotTell("our own window"));
    // Where the program knows what holds its keyboard: text goes only into a field, never onto a button.
    workspace.ownTakesText = false;
    EXPECT_EQ(probeNow(), P::noField("our own window: no field has the keyboard"));
    workspace.ownTakesText = true;
    EXPECT_EQ(probeNow(), P::field());
    // Back to "unknown", so the check below sees the plain own-window case.
    workspace.ownTakesText.reset();
    EXPECT_EQ(checkNow(), false);
    // Up to here only our own window was checked for a selection, and that refusal is silent.
    EXPECT_TRUE(log.messages(selectionLog).isEmpty());
    ax.trusted = false;
    // Our own window is still in front, yet the missing trust is what gets reported: it is asked
    // first.
    EXPECT_EQ(probeNow(), P::cannotTell("no accessibility trust"));
    EXPECT_EQ(checkNow(), false);
    EXPECT_EQ(log.messages(selectionLog), QStringList{"selection check — no accessibility trust"});
}

TEST_F(ProbeLogic, OneWakeUpAndOneSecondLook) {
    // A browser with no tree yet: woken, read again 0.25 s later without blocking.
    workspace.front = RunningApplication{7, "Chromium", "chromium"};
    // The first read finds no focus, the one after it finds the field.
    ax.focusAfterFirstRead[7] = std::static_pointer_cast<AxElement>(field);
    field->makeEditable();
    std::optional<P> later;
    p.probeTextField([&](P r) { later = r; });
    EXPECT_FALSE(later) << "waits for the second look";
    // 249 ms and then 1 ms: the answer must come exactly at the 250 ms of secondLookDelay and not
    // before.
    clock.advance(249ms);
    EXPECT_FALSE(later);
    clock.advance(1ms);
    EXPECT_EQ(later, P::field());
    EXPECT_EQ(ax.enhancedRequests, 1);
    ax.focus.erase(7);
    // The focus is gone again, but this process was already woken, so the answer comes at once.
    // Being a Chromium, it still gets "no tree yet" instead of "nothing focused".
    EXPECT_EQ(probeNow(), P::cannotTell("Chromium: no accessibility tree yet")) << "no second wait";

    // Another application without a focus and without a tree request: nothing focused, no wait.
    workspace.front = RunningApplication{8, "Editor", "editor"};
    // The fake has not been told to accept tree requests, so the wake-up fails and the first read
    // is final.
    EXPECT_EQ(probeNow(), P::noField("Editor: nothing focused"));
    // Once it accepted a tree request, the same answer means its tree is not there yet.
    ax.treeAnswer = AxStatus::success;
    // A new process id, because the wake-up is tried once per process. This one accepts it, which
    // earns it the wait and, after a second noValue, the cautious answer.
    workspace.front = RunningApplication{9, "Writer", "writer"};
    later.reset();
    p.probeTextField([&](P r) { later = r; });
    clock.advance(250ms);
    EXPECT_EQ(later, P::cannotTell("Writer: no accessibility tree yet"));
    EXPECT_EQ(probeNow(), P::cannotTell("Writer: no accessibility tree yet")) << "asked once: no wait";
    // Any error but noValue is passed on without a wait, with its code in the reason.
    ax.focus[9] = std::unexpected(AxStatus::cannotComplete);
    EXPECT_EQ(probeNow(), P::cannotTell("Writer: focus not readable (-25204)"));
}

TEST_F(ProbeLogic, EditabilityDecidesNotTheRole) {
    workspace.front = RunningApplication{8, "Editor", "editor"};
    ax.focus[8] = std::static_pointer_cast<AxElement>(field);
    field->roleValue = QStringLiteral("label");
    // The field has not been made editable, so its attributes give a definite no and the role is
    // merely quoted.
    EXPECT_EQ(probeNow(), P::noField("Editor: label is not editable"));
    // All three attributes now fail, so nothing definite is known and noField would claim too
    // much.
    for (const QString& a : FocusedElementProbe::settableTextAttributes) field->settable[a] = std::unexpected(AxStatus::cannotComplete);
    EXPECT_EQ(probeNow(), P::cannotTell("Editor: label did not answer"));
    // One settable attribute is enough, though the other two still fail and the role is still
    // "label".
    field->settable["AXSelectedTextRange"] = true;
    EXPECT_EQ(probeNow(), P::field());
    field->roleValue = std::unexpected(AxStatus::failure);
    // The attribute above stays settable; being secure outweighs it. The unreadable role does not
    // matter, as this reason does not quote it.
    field->secure = true;
    EXPECT_EQ(probeNow(), P::cannotTell("Editor: secure field"));
}

TEST_F(ProbeLogic, VisibilityOfTheSelection) {
    workspace.front = RunningApplication{8, "Editor", "editor"};
    ax.focus[8] = std::static_pointer_cast<AxElement>(field);
    field->makeEditable();
    // Any range that is not empty will do; where it lies on the screen is set by rangeBounds.
    field->selection = UnitRange{2, 6};
    auto window = std::make_shared<FakeElement>();
    window->ownFrame = QRectF(0, 0, 800, 600);
    field->windowElement = window;
    field->ownFrame = QRectF(10, 10, 300, 30);

    // What the fake reports for the selected range and for the element, and the answer wanted for
    // the pair.
    struct Case {
        std::expected<QRectF, AxStatus> bounds;
        std::expected<QRectF, AxStatus> frame;
        bool visible;
    };
    // The window stays at 800 by 600 for all rows. The last row's bounds start at 900, 900, beyond
    // its edge, and are large enough that only the window check can reject them.
    const std::vector<Case> cases{
        {QRectF(20, 20, 40, 16), QRectF(10, 10, 300, 30), true},
        {QRectF(20, 20, 1, 20), QRectF(10, 10, 300, 30), false},                           // too thin: no fallback
        {QRectF(20, 20, 0, 0), QRectF(10, 10, 300, 30), true},                             // the frame decides
        {QRectF(20, 20, 0, 0), QRectF(10, 10, 3, 30), false},
        {std::unexpected(AxStatus::noValue), std::unexpected(AxStatus::noValue), true},  // nothing to judge by
        {QRectF(900, 900, 40, 16), QRectF(10, 10, 300, 30), false},                       // scrolled out
    };
    for (const Case& c : cases) {
        field->rangeBounds = c.bounds;
        field->ownFrame = c.frame;
        EXPECT_EQ(checkNow(), c.visible);
    }
    // The last case's values stay in the field, so the steps below start from a selection that is
    // out of sight.
    EXPECT_TRUE(log.contains(selectionLog, "selection check — Editor: text, selection not visible"));

    // Out of sight inside a Google Docs document still counts.
    auto docs = std::make_shared<FakeElement>();
    docs->kind = AxRoleKind::webArea;
    docs->documentUrl = "https://docs.google.com/document/d/1/edit";
    field->parentElement = std::static_pointer_cast<AxElement>(docs);
    // Nothing but the parent has changed since the last false, so the document around the field is
    // what turns the answer.
    EXPECT_EQ(checkNow(), true);
    EXPECT_TRUE(log.contains(selectionLog, "selection check — Editor: text, Google Docs highlight"));

    // No range: the selected text and the element's frame decide.
    field->parentElement = std::unexpected(AxStatus::noValue);
    field->selection = std::unexpected(AxStatus::attributeUnsupported);
    // Without a range the selected text is asked for, and the fake has none yet.
    EXPECT_EQ(checkNow(), false);
    EXPECT_TRUE(log.contains(selectionLog, "selection check — Editor: text, no range and no selected text"));
    // Two spaces count as a selection: the text is only tested for being empty, not trimmed.
    field->selected = QStringLiteral("  ");
    // With no frame to judge by, the selection is taken as visible.
    field->ownFrame = std::unexpected(AxStatus::noValue);
    EXPECT_EQ(checkNow(), true);

    field->settable.clear();
    // The selected text is still there, but editability is tested before it.
    EXPECT_EQ(checkNow(), false);
    EXPECT_TRUE(log.contains(selectionLog, "selection check — Editor: text is not editable"));
    ax.focus[8] = std::unexpected(AxStatus::cannotComplete);
    EXPECT_EQ(checkNow(), false);
    // For the check a failed read is simply no; its code is kept in the log line.
    EXPECT_TRUE(log.contains(selectionLog, "selection check — Editor: no focused element (-25204)"));
}

}  // namespace
}  // namespace orvelle::input

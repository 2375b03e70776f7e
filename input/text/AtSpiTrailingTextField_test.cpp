/*
 * Checks the trailing-field adapter against a real text window and against fakes. The first test
 * reads, selects and replaces text in a live line edit; the second keeps that window but claims
 * another application is in front, and expects refusals and untouched text. The third uses a fake
 * element to reach snapshot failures one by one and to show that the document verdict is
 * remembered. Since a refused snapshot is just nullopt, log messages tell the causes apart.
 */
#include "input/text/AtSpiTrailingTextField.h"

#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/FakeDesktop.h"
#include "input/text/Selection.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using namespace std::chrono_literals;
using testing::DesktopSession;
const QString replaceLog = QStringLiteral("OrvelleMac.replace");

// Turns the callback into a return value. The outer optional records that the callback ran, the
// inner one is its result; without the outer one, a refusal would look like an answer still to
// come.
std::optional<TrailingFieldSnapshot> snap(TrailingTextField& f) {
    std::optional<std::optional<TrailingFieldSnapshot>> out;
    f.snapshot([&](auto s) { out = s; });
    testing::waitUntil([&] { return out.has_value(); });
    return out.value_or(std::nullopt);
}

TEST(AtSpiTrailingTextField, ReadsSelectsAndReplacesInARealField) {
    DesktopSession s;
    ASSERT_TRUE(s.ready());
    Selection sel(s.ax, s.workspace, s.keys, *QGuiApplication::clipboard(), s.clock);
    testing::LogCapture log;
    ASSERT_TRUE(s.focus("line"));
    ASSERT_TRUE(s.app.set("line", QString::fromUtf8("Thé 😀 quick fox")));
    auto field = std::make_shared<AtSpiTrailingTextField>(s.app.pid(), std::make_shared<AtSpiTrailingTextField::Remembered>(),
                                                        sel, s.keys);
    const auto first = snap(*field);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, QString::fromUtf8("Thé 😀 quick fox"));
    // "Thé " is 4 units, the emoji 2, the space 1 and "quick fox" 9, which makes 16. Counted in
    // code points it would be 15, so this also checks the unit used for offsets.
    EXPECT_EQ(first->selection, (UnitRange{16, 16}));
    EXPECT_TRUE(log.contains(replaceLog, "snapshot — 16 units, selection at 16 length 0"));

    // Units 7 to 12 are "quick", just after the emoji and its space. A wrong count for the
    // surrogate pair would shift this range.
    EXPECT_EQ(DesktopSession::await([&](auto done) { field->select({7, 12}, done); }), true);
    // The selection is polled, because a successful call does not prove that the window already
    // shows the change.
    EXPECT_TRUE(testing::waitUntil([&] { const auto n = snap(*field); return n && n->selection == UnitRange{7, 12}; }));
    EXPECT_EQ(DesktopSession::await([&](auto done) { field->select({4, 4}, done); }), true);
    EXPECT_TRUE(testing::waitUntil([&] { const auto n = snap(*field); return n && n->selection == UnitRange{4, 4}; }));
    EXPECT_EQ(DesktopSession::await([&](auto done) { field->collapseSelectionRight(done); }), true);

    // The whole replacement, as the dictation controller runs it.
    ASSERT_TRUE(s.app.select("line", 16, 16));
    // The earlier steps moved the caret, and the replacement expects the old text to end at it.
    // From 16, the 9 units of "quick fox" reach back to 7.
    std::optional<TrailingReplaceOutcome> outcome;
    TrailingReplace{}.run("quick fox", QString::fromUtf8("slow 🦊"), field, [&](TrailingReplaceOutcome o) { outcome = o; });
    // The replacement runs through timers and keystrokes, so it gets a longer limit than a single
    // read.
    ASSERT_TRUE(testing::waitUntil([&] { return outcome.has_value(); }, 20s));
    EXPECT_TRUE(std::holds_alternative<TrailingReplaceOutcomes::Replaced>(*outcome))
        << outcome->index() << "\n"
        << log.messages(replaceLog).join(QChar('\n')).toStdString();
    EXPECT_TRUE(s.fieldHolds("line", QString::fromUtf8("Thé 😀 slow 🦊")));
}

TEST(AtSpiTrailingTextField, AnotherApplicationInFrontGetsNoKeys) {
    DesktopSession s;
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.focus("line"));
    ASSERT_TRUE(s.app.set("line", "keep me intact"));
    // The desktop as the field sees it: some other application came to the front.
    testing::FakeWorkspace elsewhere;
    // A process id different from the window's is enough to make the front check fail. The real
    // window keeps the keyboard focus, so a key sent by mistake would land in it and change the
    // text checked below.
    elsewhere.front = RunningApplication{s.app.pid() + 100000, "Other", "other"};
    Selection sel(s.ax, elsewhere, s.keys, *QGuiApplication::clipboard(), s.clock);
    testing::LogCapture log;
    auto field = std::make_shared<AtSpiTrailingTextField>(s.app.pid(), std::make_shared<AtSpiTrailingTextField::Remembered>(),
                                                        sel, s.keys);
    EXPECT_FALSE(snap(*field));
    EXPECT_TRUE(log.contains(replaceLog, "snapshot — no readable focused field, replacing without reading"));
    // select() sends no keys but is refused as well, because it looks up the element through the
    // same front check.
    EXPECT_EQ(DesktopSession::await([&](auto done) { field->select({0, 4}, done); }), false);
    EXPECT_EQ(DesktopSession::await([&](auto done) { field->deleteBackward(3, done); }), false);
    EXPECT_EQ(DesktopSession::await([&](auto done) { field->extendSelectionLeft(3, done); }), false);
    EXPECT_EQ(DesktopSession::await([&](auto done) { field->collapseSelectionRight(done); }), false);
    EXPECT_EQ(DesktopSession::await([&](auto done) { field->type("x", done); }), false);

    std::optional<TrailingReplaceOutcome> outcome;
    TrailingReplace{}.run("intact", "broken", field, [&](TrailingReplaceOutcome o) { outcome = o; });
    ASSERT_TRUE(testing::waitUntil([&] { return outcome.has_value(); }, 20s));
    // Without a snapshot the replacement can still try keystrokes alone; here those are refused
    // too, and that is the outcome it must report.
    EXPECT_EQ(*outcome, TrailingReplaceOutcome(TrailingReplaceOutcomes::Refused{TrailingReplaceRefusal::keysRefused}));
    // Read from the window itself, not through the adapter, which would refuse to look.
    EXPECT_EQ(s.app.text("line"), QString("keep me intact"));

    // Without a remembered application there is nothing to wake either.
    AtSpiTrailingTextField none(std::nullopt, std::make_shared<AtSpiTrailingTextField::Remembered>(), sel, s.keys);
    EXPECT_FALSE(snap(none));
}

TEST(AtSpiTrailingTextField, SnapshotRefusalsAndTheDocumentVerdictTakenOnce) {
    SystemClock clock;
    // snapshot() sends no keys, so the keyboard objects serve only to construct the others and
    // need no working X server.
    X11Connection noX{QByteArray(":65000")};
    X11RawInput noRaw{noX};
    X11Keyboard keyboard{noX, noRaw, clock};
    testing::FakeWorkspace workspace;
    workspace.front = RunningApplication{5, "Browser", "chromium"};
    KeystrokeInsertion keys{keyboard, workspace};
    testing::FakeAccessibility ax;
    Selection sel{ax, workspace, keys, *QGuiApplication::clipboard(), clock};
    testing::LogCapture log;
    auto element = std::make_shared<testing::FakeElement>();
    ax.focus[5] = std::static_pointer_cast<AxElement>(element);
    AtSpiTrailingTextField field(5, std::make_shared<AtSpiTrailingTextField::Remembered>(), sel, keys);

    element->text = QStringLiteral("abcdef");
    // The value has 6 units, so an upper bound of 8 lies beyond its end.
    element->selection = UnitRange{5, 8};
    EXPECT_FALSE(snap(field));
    EXPECT_TRUE(log.contains(replaceLog, "snapshot — the selection does not fit the value"));
    element->selection = std::unexpected(AxStatus::noValue);
    EXPECT_FALSE(snap(field));
    EXPECT_TRUE(log.contains(replaceLog, "snapshot — the field has no readable selection"));
    // The selection is still unreadable from the step before. The value is read first, so its
    // message is the one expected now.
    element->text = std::unexpected(AxStatus::noValue);
    EXPECT_FALSE(snap(field));
    EXPECT_TRUE(log.contains(replaceLog, "snapshot — the field has no readable value"));
    // An empty field is a valid snapshot with its caret at 0, unlike a value that cannot be read.
    element->text = QString();
    element->selection = UnitRange{0, 0};
    EXPECT_EQ(snap(field), (TrailingFieldSnapshot{QString(), UnitRange{0, 0}}));

    // Inside a document the field does not hold the text; the verdict stays for the whole run.
    auto web = std::make_shared<testing::FakeElement>();
    web->kind = AxRoleKind::webArea;
    web->documentUrl = "https://docs.google.com/document/d/z/edit";
    // Needs a Remembered of its own: the one used by the first field already holds a negative
    // verdict from its earlier snapshots.
    AtSpiTrailingTextField docs(5, std::make_shared<AtSpiTrailingTextField::Remembered>(), sel, keys);
    element->parentElement = std::static_pointer_cast<AxElement>(web);
    EXPECT_FALSE(snap(docs));
    // With the parent gone, a fresh look would no longer find the document. The second refusal can
    // therefore only come from the stored verdict, and the log must hold the same message twice.
    element->parentElement = std::unexpected(AxStatus::noValue);
    EXPECT_FALSE(snap(docs));
    EXPECT_EQ(log.messages(replaceLog).count(
                  "snapshot — Google Docs, whose field does not hold the document; replacing without reading"),
              2);
}

}  // namespace
}  // namespace orvelle::input

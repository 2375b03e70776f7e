/*
 * Checks selection reading at two levels: against real fields in a desktop session, and against
 * fakes where the front application, the focus and the answers to requests are set by hand.
 * Several different failures return the same empty result, so the tests also compare log messages
 * to see which branch was taken. The clipboard test starts itself again in a child process,
 * because it needs another Qt platform than the rest.
 */
#include "input/text/Selection.h"

#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/FakeDesktop.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using namespace std::chrono_literals;
using testing::DesktopSession;
using testing::FakeAccessibility;
using testing::FakeElement;
using testing::FakeWorkspace;

const QString selection = QStringLiteral("OrvelleMac.selection");

TEST(Selection, ReadsTheSelectionOfARealFieldUntrimmed) {
    DesktopSession s;
    ASSERT_TRUE(s.ready());
    Selection sel(s.ax, s.workspace, s.keys, *QGuiApplication::clipboard(), s.clock);
    testing::LogCapture log;
    ASSERT_TRUE(s.focus("line"));
    const QString value = QString::fromUtf8("x  héllo 👩‍💻 \n");
    ASSERT_TRUE(s.app.set("line", "x  héllo 👩‍💻 y"));
    // Offsets are UTF-16 units: 1 to 15 spans 14 units but 10 characters, as the emoji sequence
    // takes five units and counts as one character.
    ASSERT_TRUE(s.app.select("line", 1, 15));
    EXPECT_EQ(sel.readSelectedText(), QString::fromUtf8("  héllo 👩‍💻 "));
    EXPECT_TRUE(log.contains(selection, "read a selection of 10 characters")) << log.messages(selection).join('|').toStdString();

    ASSERT_TRUE(s.app.set("line", "a    b"));
    // Selects exactly the four spaces, so there is text to read but nothing left after trimming.
    ASSERT_TRUE(s.app.select("line", 1, 5));
    EXPECT_FALSE(sel.readSelectedText());
    EXPECT_TRUE(log.contains(selection, "the selection is only spaces or line breaks — treated as none"));

    // A bare caret takes the other branch: the selection itself is empty, and the log says so in
    // different words.
    ASSERT_TRUE(s.app.select("line", 2, 2));
    EXPECT_FALSE(sel.readSelectedText());
    EXPECT_TRUE(log.contains(selection, "no readable selection"));
    EXPECT_FALSE(sel.isFocusedInGoogleDocs());
}

// Runs the logic without a desktop, on an X connection that is not meant to open. Members are
// built in the order they are declared, so what `keyboard`, `keys` and `sel` refer to has to stand
// above them.
struct SelectionLogic : ::testing::Test {
    SystemClock clock;
    X11Connection noX{QByteArray(":65000")};
    X11RawInput noRaw{noX};
    X11Keyboard keyboard{noX, noRaw, clock};
    FakeWorkspace workspace;
    KeystrokeInsertion keys{keyboard, workspace};
    FakeAccessibility ax;
    Selection sel{ax, workspace, keys, *QGuiApplication::clipboard(), clock};
    testing::LogCapture log;
    RunningApplication editor{42, "Editor", "editor"};
    RunningApplication chrome{43, "Google-chrome", "google-chrome"};
};

TEST_F(SelectionLogic, WakeUpIsAskedOncePerProcess) {
    workspace.front = editor;
    // No focus is set in the fake, so both reads fail at the same step, but only the first sends a
    // request.
    EXPECT_FALSE(sel.readSelectedText());
    EXPECT_FALSE(sel.readSelectedText());
    // The status in brackets is the fake's preset answer, attributeUnsupported. The Editor is
    // outside the Chromium family, so that answer brings no second request.
    EXPECT_EQ(log.messages(selection),
              (QStringList{"no focused element in Editor", "asked Editor to build its accessibility tree (-25205)",
                           "no focused element in Editor"}));
    EXPECT_EQ(ax.treeRequests, 1);
    EXPECT_TRUE(sel.askedPIDs().contains(42));
    EXPECT_FALSE(sel.manualAccessibilityPIDs().contains(42));

    // A Chromium-family browser gets the older request and counts as woken.
    EXPECT_TRUE(sel.wakeAccessibilityTree(chrome));
    EXPECT_EQ(ax.enhancedRequests, 1);
    EXPECT_TRUE(log.contains(selection, "asked Google-chrome for its accessibility tree the older way (0)"));
    // False although the first call succeeded, because process 43 is already recorded as asked.
    EXPECT_FALSE(sel.wakeAccessibilityTree(chrome));

    // An application that accepts lands in both sets; our own process is never asked.
    ax.treeAnswer = AxStatus::success;
    // The empty name is what makes the log line below show "?".
    EXPECT_TRUE(sel.wakeAccessibilityTree({44, "", "x"}));
    EXPECT_TRUE(sel.manualAccessibilityPIDs().contains(44));
    EXPECT_TRUE(log.contains(selection, "asked ? to build its accessibility tree (0)"));
    // Process 1 is our own in the fake workspace, so this ends before anything is asked, even
    // though the fake would now accept.
    EXPECT_FALSE(sel.wakeAccessibilityTree({1, "me", "orvelle"}));

    EXPECT_TRUE(Selection::isChromiumFamily({1, "", "google-chrome-beta"}));
    EXPECT_TRUE(Selection::isChromiumFamily({1, "", "brave-browser"}));
    EXPECT_FALSE(Selection::isChromiumFamily({1, "", "firefox"}));
    // A telling display name does not make up for a missing id.
    EXPECT_FALSE(Selection::isChromiumFamily({1, "Chromium", ""}));
}

TEST_F(SelectionLogic, GoogleDocsAddressesAndTheAncestorWalk) {
    // The near misses each break one rule: no slash after "document", a capital in the host,
    // another domain, another kind of file. The accepted "%64" is an encoded "d".
    for (const auto& [url, docs] : std::vector<std::pair<const char*, bool>>{
             {"https://docs.google.com/document/d/abc/edit", true},
             {"https://docs.google.com/%64ocument/d/abc", true},
             {"https://docs.google.com/document", false},
             {"https://Docs.google.com/document/d/abc", false},
             {"https://docs.google.co/document/d/abc", false},
             {"https://docs.google.com/spreadsheets/d/abc", false},
             {"not a url", false}})
        EXPECT_EQ(Selection::isGoogleDocsAddress(url), docs) << url;

    // A focus nested 39 levels below the document is found; 40 levels is too deep.
    auto chain = [](int depth, bool windowBetween) {
        // Built from the top down: the document, perhaps a window, then `depth` plain elements.
        // The deepest one is returned, or the document itself when `depth` is 0.
        auto web = std::make_shared<FakeElement>();
        web->kind = AxRoleKind::webArea;
        web->documentUrl = "https://docs.google.com/document/d/x/edit";
        std::shared_ptr<AxElement> above = web;
        if (windowBetween) {
            auto window = std::make_shared<FakeElement>();
            window->kind = AxRoleKind::window;
            window->parentElement = above;
            above = window;
        }
        std::shared_ptr<FakeElement> node;
        for (int i = 0; i < depth; ++i) {
            node = std::make_shared<FakeElement>();
            node->parentElement = above;
            above = node;
        }
        return std::static_pointer_cast<AxElement>(node ? node : web);
    };
    // 39 plain elements and the document make 40 examined, exactly the limit; one more level puts
    // the document out of reach.
    EXPECT_TRUE(Selection::isInGoogleDocsWebArea(chain(39, false)));
    EXPECT_FALSE(Selection::isInGoogleDocsWebArea(chain(40, false)));
    // The document is well within the limit here, so only the window in between can end the climb.
    EXPECT_FALSE(Selection::isInGoogleDocsWebArea(chain(3, true)));
    // Another web area on the way does not end the walk.
    auto inner = std::make_shared<FakeElement>();
    inner->kind = AxRoleKind::webArea;
    inner->documentUrl = "https://example.com/";
    inner->parentElement = chain(2, false);
    // Four elements are examined: this web area, two plain ones and the document.
    EXPECT_TRUE(Selection::isInGoogleDocsWebArea(inner));

    workspace.front = chrome;
    // The fake looks up the focus by process id, and 43 is `chrome`.
    ax.focus[43] = std::static_pointer_cast<AxElement>(inner);
    EXPECT_TRUE(sel.isFocusedInGoogleDocs());
    workspace.front = RunningApplication{1, "Orvelle", "orvelle"};
    // The same element is focused again, so the false result can only come from the check for our
    // own process.
    ax.focus[1] = std::static_pointer_cast<AxElement>(inner);
    EXPECT_FALSE(sel.isFocusedInGoogleDocs()) << "never our own window";
    // Trust is tested before the front application or the focus, so what was set above no longer
    // matters.
    ax.trusted = false;
    EXPECT_FALSE(sel.readSelectedText());
    EXPECT_TRUE(log.contains(selection, "cannot read a selection without accessibility trust"));
}

// The copy reading needs the real X clipboard, so it runs in a child process on the xcb platform.
TEST(Selection, ReadsAHighlightByCopyingAndPutsTheClipboardBack) {
    if (!testing::isChildTest()) {
        // The child is told which test to run by this name, so it has to follow any renaming of
        // the test. There isChildTest() is true and the body below runs; here only the exit code
        // is judged.
        const auto result = testing::runTestInChild("Selection.ReadsAHighlightByCopyingAndPutsTheClipboardBack",
                                                    {{"QT_QPA_PLATFORM", "xcb"}});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return;
    }
    DesktopSession s;
    ASSERT_TRUE(s.ready());
    QClipboard& clipboard = *QGuiApplication::clipboard();
    Selection sel(s.ax, s.workspace, s.keys, clipboard, s.clock);
    testing::LogCapture log;

    auto* before = new QMimeData;
    before->setText("kept text");
    // The length is given because the data starts with a zero byte, which would otherwise end it
    // at once. A second format shows that the restore covers more than text.
    before->setData("application/x-orvelle-private", QByteArray("\x00\x01\x02", 3));
    // The clipboard owns `before` from here on.
    clipboard.setMimeData(before);
    ASSERT_TRUE(testing::waitUntil([&] { return clipboard.text() == "kept text"; }));

    ASSERT_TRUE(s.focus("line"));
    ASSERT_TRUE(s.app.set("line", "  copied words  "));
    ASSERT_TRUE(s.app.select("line", 0, 16));
    // The outer optional tells whether the callback has run, the inner one whether it brought any
    // text.
    std::optional<std::optional<QString>> got;
    sel.readHighlightByCopying([&](std::optional<QString> t) { got = t; });
    ASSERT_TRUE(testing::waitUntil([&] { return got.has_value(); }));
    // The two spaces at each end survive, which makes 16 characters with the 12 between them.
    EXPECT_EQ(*got, QString("  copied words  "));
    EXPECT_TRUE(log.contains(selection, "read a Google Docs highlight of 16 characters by copying"));
    // Waited for rather than read once, as the clipboard goes through the X server and may need
    // the event loop to run.
    EXPECT_TRUE(testing::waitUntil([&] {
        const QMimeData* now = clipboard.mimeData();
        return now && now->text() == "kept text" &&
               now->data("application/x-orvelle-private") == QByteArray("\x00\x01\x02", 3);
    })) << "every format comes back";

    // A password field copies nothing: the clipboard stays as it is.
    ASSERT_TRUE(s.focus("password"));
    ASSERT_TRUE(s.app.set("password", "secret"));
    ASSERT_TRUE(s.app.select("password", 0, 6));
    // Without this the wait below would end at once on the previous result.
    got.reset();
    sel.readHighlightByCopying([&](std::optional<QString> t) { got = t; });
    ASSERT_TRUE(testing::waitUntil([&] { return got.has_value(); }));
    // The change count stays put, so this answer comes only after the full 500 ms wait.
    EXPECT_EQ(*got, std::nullopt);
    EXPECT_TRUE(log.contains(selection, "copied nothing from the Google Docs highlight"));
    EXPECT_EQ(clipboard.text(), "kept text");

    // The clipboard's owner goes away before the copy: nothing is read and nothing breaks.
    ASSERT_TRUE(s.app.copyToClipboard("owned by the window"));
    ASSERT_TRUE(testing::waitUntil([&] { return clipboard.text() == "owned by the window"; }));
    s.app.kill();
    got.reset();
    sel.readHighlightByCopying([&](std::optional<QString> t) { got = t; });
    ASSERT_TRUE(testing::waitUntil([&] { return got.has_value(); }));
    // Only the empty result is required, not the way to it: a refused chord and a copy that brings
    // nothing both satisfy this.
    EXPECT_EQ(*got, std::nullopt);
}

}  // namespace
}  // namespace orvelle::input

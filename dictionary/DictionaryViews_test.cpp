/*
 * Drives the dictionary's widgets as a user would and checks them by state, accessible names and
 * pixels of rendered images. The screen tests script the fixture's peer (its words, a delay, a
 * failure), show the screen and wait for the load before they read rows or messages; the row, menu
 * and dialog tests build their widget directly. Two kinds of time are at work: waitUntil waits for
 * real events, while the retry after a failed first load sits on the fixture's clock until a test
 * advances it.
 */
#include "dictionary/DictionaryRow.h"
#include "dictionary/AddWordDialog.h"
#include "ui/SheetHost.h"

#include <QPointer>
#include "ui/BarsIcon.h"
#include "ui/DictionaryIcon.h"
#include "dictionary/DictionaryScreen.h"
#include "dictionary/MenuAnchor.h"
#include "ui/TickBox.h"
#include "dictionary/ToolbarChromeButton.h"

#include "core/UserDefaults.h"
#include "dictionary/DictionaryTexts.h"
#include "dictionary/testsupport/DictionaryFixture.h"
#include "input/testsupport/AccessibilityBus.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/QtPrinters.h"
#include "ui/FocusRing.h"
#include "ui/FocusVisible.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"
#include "ui/testsupport/Screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::dictionary;
using namespace orvelle::testing;

namespace {


// Words that strain a row in different ways: a long text with a four-digit count, right-to-left
// scripts, CJK, joined emoji, a source of unknown name. Order and ids matter to the tests:
// rows()[2] has to be the CJK word, and the clean-up test ticks the ids "1" and "3".
QList<DictionaryPeer::Word> sampleWords() {
    auto long_ = W("1", "Supercalifragilisticexpialidocious and a very long product name indeed", "project", "slack");
    long_.lastUsedAt = "2025-01-05T10:00:00Z";
    long_.timesUsed = 1234;
    auto rtl = W("2", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", "person", "gmail");
    rtl.timesUsed = 3;
    auto cjk = W("3", "\u6771\u4EAC\u30BF\u30EF\u30FC", "jargon", "calendar");
    cjk.heardAs = "tokyo tower";
    auto emoji = W("4", "Orvelle \U0001F680\U0001F469\u200D\U0001F4BB", "word", "dictation");
    emoji.replacement = "Orvelle rocket";
    auto hebrew = W("5", "\u05E9\u05DC\u05D5\u05DD", "word", "system");
    // Matches none of the names Source::fromService knows, so this row takes the path of an other
    // source.
    auto other = W("6", "gonna", "word", "microsoft teams");
    auto drive = W("7", "Kubernetes", "jargon", "drive");
    return {long_, rtl, cjk, emoji, hebrew, other, drive, W("8", "Ada Lovelace", "person", "user")};
}

// The base class brings the model, peer, clock and toasts, so they exist before the screen that
// refers to them. For the same reason defaults has to stay declared above screen; destruction then
// runs the other way round.
struct ScreenFixture : DictionaryFixture {
    InMemoryUserDefaults defaults;
    DictionaryScreen screen{model, {toasts, defaults, {}}};
    ScreenFixture() {
        // Lets show() run the layouts and show events without a window appearing on the platform.
        // The accessibility test switches it off again.
        screen.setAttribute(Qt::WA_DontShowOnScreen);
        screen.resize(1000, 720);
    }
    // Shows the screen (offscreen, so that its layouts follow the list), which loads the dictionary, and
    // waits until the load has settled (through the one early retry of a first load).
    void showAndSettle() {
        screen.show();
        // A failed load counts as settled too, so the tests of failures can use the same helper.
        const auto settled = [&] {
            const auto kind = model.phase().kind;
            return kind == DictionaryModel::Phase::Kind::loaded || kind == DictionaryModel::Phase::Kind::failed;
        };
        // A pending timer also ends this wait: it means the first load failed and its retry is
        // scheduled. The clock does not move by itself, so waiting for a settled phase alone would
        // run into the time limit. With failListings(503) the path is failure, advance by
        // retryDelay, second failure, phase failed.
        ASSERT_TRUE(waitUntil([&] { return settled() || clock.pendingCount() > 0; }));
        if (!settled()) clock.advance(DictionaryModel::retryDelay);
        ASSERT_TRUE(waitUntil(settled));
    }
};

const QColor kWhite(255, 255, 255);
// Searches the whole child tree, so the test does not depend on where the failed state places its
// button; a disabled one does not count.
bool hasTryAgain(const QWidget& screen) {
    for (const ui::TextButton* b : screen.findChildren<ui::TextButton*>())
        if (b->label().text == u"Try again" && b->isEnabled()) return true;
    return false;
}

// A frame or two on a quiet machine; the bound leaves room for a loaded two-core test machine and still
// catches the second and more that building every row at once took.
constexpr std::chrono::milliseconds kLongestStall{500};

}  // namespace

TEST(DictionaryGlyphs, BarsAndDictionaryIconGeometry) {
    const auto bars = ui::BarsIcon::barRects({12, 8, 4}, Qt::AlignHCenter);
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0], QRectF(2, 2.75, 12, 1.5));
    EXPECT_EQ(bars[1], QRectF(4, 7.25, 8, 1.5));
    EXPECT_EQ(bars[2], QRectF(6, 11.75, 4, 1.5));
    // Aligned left, the short bar starts at 3, where a bar of width 10 begins when centred on x 8.
    EXPECT_EQ(ui::BarsIcon::barRects({10, 7, 4}, Qt::AlignLeft)[2].left(), 3);
    EXPECT_EQ(ui::DictionaryIcon::cardRect(20), QRectF(2.5, 1.8, 11.4, 13.2));
    // The card scales with the icon: at size 40 each number is twice that of size 20.
    EXPECT_EQ(ui::DictionaryIcon::cardRect(40), QRectF(5, 3.6, 22.8, 26.4));
    EXPECT_DOUBLE_EQ(ui::DictionaryIcon::strokeWidth(40), 3.2);
    EXPECT_DOUBLE_EQ(ui::DictionaryIcon::letterSize(40), 14.8);

    QWidget strip;
    strip.resize(120, 48);
    auto* icon = new ui::DictionaryIcon(40, QColor(17, 24, 39), &strip);
    icon->move(4, 4);
    (new ui::DictionaryIcon(20, QColor(17, 24, 39), &strip))->move(56, 14);
    (new ui::BarsIcon({10, 7, 4}, Qt::AlignLeft, &strip))->move(84, 16);
    (new ui::BarsIcon({12, 8, 4}, Qt::AlignHCenter, &strip))->move(102, 16);
    const QImage image = renderAndSave(strip, "dictionary-glyphs");
    // The back page's line along y 17 (×2 at size 40) is drawn in the tint.
    EXPECT_TRUE(near(pixelAt(image, {4 + 20, 4 + 34}), QColor(17, 24, 39), 40));
    // The icon stands at (102, 16); 8 is the middle of its top bar and 3.5 the middle of that
    // bar's height, 2.75 to 4.25.
    EXPECT_TRUE(near(pixelAt(image, {102 + 8, 16 + 3.5}), ui::BarsIcon::fill, 60));
}

// Walks one row through hover, clean-up mode and selection. The first argument of
// setSelectionState is the mode, the second whether the row is ticked.
TEST(DictionaryRow, ColumnsHoverAndSelection) {
    services::DictionaryEntry entry;
    entry.id = "1";
    entry.word = "\u0645\u0631\u062D\u0628\u0627 Orvelle";
    entry.kind = "person";
    entry.source = "slack";
    entry.timesUsed = 3;
    const DictionaryWord word = DictionaryWord::fromEntry(entry);
    DictionaryRow row(word, false, false);
    row.resize(860, DictionaryRow::height);
    EXPECT_FALSE(row.showsDelete());
    row.setHovering(true);
    EXPECT_TRUE(row.showsDelete());
    EXPECT_EQ(row.deleteButton()->accessibleName(), "Remove " + word.word);
    QImage hovered = renderAndSave(row, "dictionary-row-hovered");
    // The corner at (5, 5) is clear of the row's contents, so it shows the background alone.
    EXPECT_TRUE(near(pixelAt(hovered, {5, 5}), DictionaryRow::highlight));

    // Hovering is still on here, which shows that clean-up mode by itself takes the delete button
    // away and disables it.
    row.setSelectionState(true, true);
    EXPECT_FALSE(row.showsDelete());
    EXPECT_FALSE(row.deleteButton()->isEnabled());
    // With hovering off, the highlight found below can come only from the selection.
    row.setHovering(false);
    EXPECT_EQ(row.tickBox()->accessibleName(), "Deselect " + word.word);
    QImage selected = renderAndSave(row, "dictionary-row-selected");
    EXPECT_TRUE(near(pixelAt(selected, {5, 5}), DictionaryRow::highlight));
    EXPECT_TRUE(near(pixelAt(selected, {17.5, 29}), ui::TickBox::tickFill, 40));

    // No optional value is set, and the row is neither hovered nor ticked, so its background has
    // to be plain white.
    DictionaryRow empty(DictionaryWord{.id = "2", .word = "plain", .lastUsed = {}, .source = {}, .timesUsed = {}, .category = {}},
                        false, false);
    empty.resize(860, DictionaryRow::height);
    EXPECT_TRUE(near(pixelAt(renderAndSave(empty, "dictionary-row-plain"), {5, 5}), kWhite));
}

// Out of clean-up mode the keyboard reaches every row's delete button, which is drawn while it holds the
// keyboard (its row lit to show which) and pressed by Space; otherwise it is there but not drawn, and in
// clean-up mode Tab passes it by.
TEST(DictionaryRow, TheDeleteButtonIsATabStopDrawnWhileTheKeyboardIsOnIt) {
    // The fields around the row are the ends of the Tab path. Qt's default tab order follows
    // creation, so the row has to be created between them.
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* row = new DictionaryRow(DictionaryWord{.id = "1", .word = "Kubernetes", .lastUsed = {}, .source = {}, .timesUsed = {}, .category = {}},
                                  false, false, &window);
    auto* after = new QLineEdit(&window);
    before->setGeometry(0, 0, 200, 24);
    row->setGeometry(0, 30, 860, DictionaryRow::height);
    after->setGeometry(0, 100, 200, 24);
    int deletes = 0;
    row->onDelete = [&] { ++deletes; };
    window.resize(860, 130);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the focus checks below would fail before
    // activation.
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    // The button's geometry is relative to the row, which starts 30 down in the window; the offset
    // turns it into window coordinates.
    const QPointF trash = QRectF(row->deleteButton()->geometry()).center() + QPointF(0, 30);
    // Something is drawn when the pixel at the button's centre is neither white nor the highlight.
    // Both are excluded because the row's background changes with its state.
    const auto drawn = [&](const char* name) {
        const QImage image = renderAndSave(window, name);
        return !near(pixelAt(image, trash), kWhite, 8) && !near(pixelAt(image, trash), DictionaryRow::highlight, 8);
    };
    EXPECT_FALSE(drawn("dictionary-row-delete-at-rest"));

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(row->deleteButton()->hasFocus()) << "Tab passed the delete button by";
    EXPECT_TRUE(row->showsDelete());
    EXPECT_TRUE(drawn("dictionary-row-delete-focused"));
    // The window's y 35 is the row's y 5, the same background corner the hover test reads.
    EXPECT_TRUE(near(pixelAt(renderAndSave(window, "dictionary-row-delete-focused"), {5, 35}), DictionaryRow::highlight));
    QTest::keyClick(row->deleteButton(), Qt::Key_Space);
    EXPECT_EQ(deletes, 1);
    QTest::keyClick(row->deleteButton(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(row->showsDelete());
    EXPECT_FALSE(drawn("dictionary-row-delete-left"));

    // Clean-up mode without a tick: the mode alone has to take the button out of the Tab path.
    row->setSelectionState(true, false);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_FALSE(row->deleteButton()->hasFocus()) << "a delete button reached in clean-up mode";
}

// Builds the menu without opening it and triggers an action directly, so no popup has to be
// handled.
TEST(MenuAnchor, MenuChecksTheSelectedTitleAndOpensUnderTheAnchor) {
    QWidget host;
    host.resize(300, 100);
    auto* anchor = new MenuAnchor(&host);
    anchor->setGeometry(10, 10, 250, 20);
    anchor->setTitles({"People", "Projects", "Organisation"});
    anchor->setSelected(QString("Projects"));
    QString picked;
    anchor->onPick = [&](const QString& t) { picked = t; };
    // Built without a parent, the menu belongs to the test, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(anchor->buildMenu(nullptr));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_GE(menu->minimumWidth(), 250);
    // The menu opens 4 below the anchor: its height of 20 plus 4 gives 24.
    EXPECT_EQ(anchor->menuPosition(), anchor->mapToGlobal(QPoint(0, 24)));
    actions[2]->trigger();
    EXPECT_EQ(picked, "Organisation");
    // A selected title that is not in the list ticks nothing, rather than falling back to the
    // first item.
    anchor->setSelected(QString("Nope"));
    std::unique_ptr<QMenu> none(anchor->buildMenu(nullptr));
    for (QAction* a : none->actions()) EXPECT_FALSE(a->isChecked());
}

TEST(DictionaryScreen, LoadedWithLongRtlCjkAndEmojiWords) {
    ScreenFixture f;
    f.peer.setWords(sampleWords());
    f.showAndSettle();
    // An ASSERT inside showAndSettle leaves only that helper, not the test, so the count is
    // asserted here before rows are taken by index.
    ASSERT_EQ(f.screen.rows().size(), 8);
    EXPECT_EQ(f.screen.rows()[2]->entry().word, "\u6771\u4EAC\u30BF\u30EF\u30FC \u2190 tokyo tower");
    f.screen.rows()[0]->setHovering(true);
    const QImage image = renderAndSave(f.screen, "dictionary-screen-loaded");
    EXPECT_TRUE(near(pixelAt(image, {500, 3}), kWhite));

    // Menus tick the current query.
    std::unique_ptr<QMenu> sort(f.screen.buildSortMenu(nullptr));
    EXPECT_TRUE(sort->actions()[0]->isChecked());
    EXPECT_EQ(sort->actions()[2]->text(), "A to Z");
    std::unique_ptr<QMenu> filter(f.screen.buildFilterMenu(nullptr));
    // Two items are ticked because kind and source are separate filters in one menu, each with its
    // own item for no filter.
    QStringList checked;
    for (QAction* a : filter->actions())
        if (a->isChecked()) checked.append(a->text());
    EXPECT_EQ(checked, (QStringList{"All kinds", "All sources"}));
}

TEST(DictionaryScreen, CleanUpModeWithTicks) {
    ScreenFixture f;
    f.peer.setWords(sampleWords());
    f.showAndSettle();
    f.screen.screenModel().enterCleanUp();
    // Selection goes by word id, not by row position, and needs clean-up mode to be entered first.
    f.screen.screenModel().toggleSelection("1");
    f.screen.screenModel().toggleSelection("3");
    EXPECT_EQ(f.screen.removeSelectedText(), "Remove selected (2)");
    renderAndSave(f.screen, "dictionary-screen-cleanup");
    // Sent straight to the screen, the key needs neither an active window nor focus. Leaving the
    // mode has to drop the ticks as well.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.screen, &escape);
    EXPECT_FALSE(f.screen.screenModel().isSelecting());
    EXPECT_TRUE(f.screen.screenModel().selection().isEmpty());
}

TEST(DictionaryScreen, EmptySearchMissLoadingAndFailedStates) {
    ScreenFixture f;
    // The delay keeps the first answer back long enough for the loading state to be rendered.
    // Lifting it afterwards lets later listings answer at once.
    f.peer.delayListings(std::chrono::milliseconds(300));
    f.screen.show();
    renderAndSave(f.screen, "dictionary-screen-loading");
    f.peer.delayListings({});
    // The screen is visible already, so here the helper only waits for the load begun above.
    f.showAndSettle();
    EXPECT_EQ(f.screen.listMessage(), "Nothing here yet. Words appear as Orvelle learns them, or add your own.");
    renderAndSave(f.screen, "dictionary-screen-empty");

    f.peer.setWords(sampleWords());
    f.screen.searchField()->setText("  nothing like this ");
    bool done = false;
    // The phase is still loaded from the empty list, so waiting for it would end at once. The
    // callback marks the end of this particular reload.
    f.model.reload([&](bool) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The message quotes the search as typed, with its spaces, although the match is a miss either
    // way.
    EXPECT_EQ(f.screen.listMessage(), "No words match \u201C  nothing like this \u201D.");
    renderAndSave(f.screen, "dictionary-screen-no-match");

    // Each failure gets a fresh fixture, so that it meets a first load with no earlier list in
    // place.
    ScreenFixture failed;
    failed.peer.failListings(503);
    failed.showAndSettle();
    EXPECT_EQ(failed.screen.listMessage(), "The connection service is unavailable. Try again shortly.");
    renderAndSave(failed.screen, "dictionary-screen-failed");

    ScreenFixture rejected;
    rejected.peer.failListings(401);
    rejected.showAndSettle();
    EXPECT_EQ(rejected.screen.listMessage(), "Your session expired. Sign in again.");
    renderAndSave(rejected.screen, "dictionary-screen-failed-session");
}

// The peer holds 6000 words but 5000 rows are expected, as the peer keeps to the limit of the
// listing unless told to ignore it.
TEST(DictionaryScreen, FiveThousandWords) {
    ScreenFixture f;
    f.peer.fill(6000);
    f.screen.show();
    // The rows come in over a few turns, the window turning between them.
    const auto stall = longestStallUntil([&] { return f.screen.rows().size() == 5000; }, std::chrono::seconds(60));
    EXPECT_EQ(f.screen.rows().size(), 5000);
    EXPECT_LT(stall, kLongestStall);
    renderAndSave(f.screen, "dictionary-screen-5000");
}

// Far more words than asked for in one answer: refused unread, as a failed load the user can retry, and
// the window keeps turning while it arrives.
TEST(DictionaryScreen, AnOversizedAnswerFailsTheLoadWithoutHoldingTheWindow) {
    ScreenFixture f;
    f.peer.fill(20000);
    f.peer.ignoreLimit(true);
    f.screen.show();
    // The condition also does work: it advances the clock whenever the retry is pending. Without
    // that the phase would not reach failed, since nothing else moves the clock.
    const auto stall = longestStallUntil([&] {
        if (f.clock.pendingCount() > 0) f.clock.advance(DictionaryModel::retryDelay);  // the one early retry
        return f.model.phase().kind == DictionaryModel::Phase::Kind::failed;
    }, std::chrono::seconds(30));
    EXPECT_EQ(f.screen.listMessage(), "The service sent something we could not read. Try again in a moment.");
    EXPECT_TRUE(hasTryAgain(f.screen));
    EXPECT_LT(stall, kLongestStall);
}

// Follows the Add button through its states: off without a word, on with one, off while adding,
// and on again after a failure.
TEST(AddWordDialog, EmptyFilledFailedAndAdding) {
    DictionaryFixture f;
    f.load();
    InMemoryUserDefaults defaults;
    auto* empty = new AddWordModel(f.model, &f.toasts, defaults, {});
    AddWordDialog emptyDialog(empty, QString());
    int closes = 0;
    // Cancel has to end in QDialog::rejected, the signal that tells others the dialog is closing.
    QObject::connect(&emptyDialog, &QDialog::rejected, [&] { ++closes; });
    EXPECT_FALSE(emptyDialog.addButton()->isEnabled());
    const QImage emptyImage = renderAndSave(emptyDialog, "dictionary-add-word-empty");
    EXPECT_EQ(emptyDialog.width(), 343);
    Q_UNUSED(emptyImage);
    emptyDialog.cancelButton()->click();
    EXPECT_EQ(closes, 1);

    AddWordDialog dialog(new AddWordModel(f.model, &f.toasts, defaults, {}), QStringLiteral("\u6771\u4EAC \U0001F680"));
    EXPECT_EQ(dialog.wordField()->text(), "\u6771\u4EAC \U0001F680");
    EXPECT_TRUE(dialog.addButton()->isEnabled());
    dialog.model().setCategory("Organisation");
    dialog.setCategoryHovered(true);
    renderAndSave(dialog, "dictionary-add-word-filled");
    // A QDialog by itself clicks its default button on Return, so the dialog has to keep the key
    // from adding a half-typed word.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.wordField(), &enter);
    EXPECT_EQ(f.peer.words().size(), 0);  // Return does not add

    // Set before the click, so that the add is certain to meet the failure.
    f.peer.failAdds(503);
    dialog.addButton()->click();
    // The button goes off within the click itself, which keeps a second click from sending the
    // word twice.
    EXPECT_FALSE(dialog.addButton()->isEnabled());
    renderAndSave(dialog, "dictionary-add-word-adding");
    ASSERT_TRUE(waitUntil([&] { return !f.model.isAdding(); }));
    EXPECT_TRUE(dialog.addButton()->isEnabled());
    const QImage failedImage = renderAndSave(dialog, "dictionary-add-word-failed");
    Q_UNUSED(failedImage);
}

// "Add Word" opens its sheet over the whole window, modal like every other sheet; Cancel takes the sheet
// and its backdrop away.
TEST(AddWordDialog, OpensAsAModalSheetOverTheWindow) {
    ScreenFixture f;
    f.showAndSettle();
    auto* dialog = qobject_cast<AddWordDialog*>(f.screen.openAddWord());
    ASSERT_NE(dialog, nullptr);
    // The sheet is a child inside the window, not a window of its own; its host supplies the
    // backdrop.
    EXPECT_FALSE(dialog->isWindow());
    // A QPointer turns null when its object is deleted, which is how the end of the test sees that
    // the host is gone.
    QPointer<ui::SheetHost> host = ui::SheetHost::over(&f.screen);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->sheet(), dialog);
    EXPECT_EQ(host->geometry(), f.screen.rect());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->width(), 343);
    EXPECT_EQ(dialog->geometry().center(), f.screen.rect().center());
    renderAndSave(f.screen, "dictionary-add-word-sheet");
    dialog->cancelButton()->click();
    // deleteLater() only posts an event. This delivers the posted deletions now, without a return
    // to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host);
}

// A field of Add Word wears the ring while the keyboard is in it and its window shows the keyboard: the word
// field as the sheet opens from the keyboard, the category's box once Tab moves on, and the word field
// again when Shift+Tab comes back to it.
TEST(AddWordDialog, TheFieldTheKeyboardIsInWearsTheRing) {
    // Stands before the first key press so that it can see the Tab below; the ring depends on the
    // keyboard being in use.
    ui::FocusVisible rule;
    DictionaryFixture f;
    f.load();
    InMemoryUserDefaults defaults;
    QWidget page;
    page.resize(900, 700);
    auto* opener = new QPushButton(QStringLiteral("Add Word"), &page);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return page.isActiveWindow(); }));
    opener->setFocus();
    QTest::keyClick(opener, Qt::Key_Tab);  // the user is on the keyboard
    auto* dialog = new AddWordDialog(new AddWordModel(f.model, &f.toasts, defaults, {}), QString());
    ui::SheetHost::present(&page, dialog, AddWordDialog::title());
    ASSERT_TRUE(waitUntil([&] { return dialog->wordField()->hasFocus(); }));
    QWidget* wordBox = dialog->wordField()->parentWidget();
    // The word field sits directly in its box, the category's anchor one level deeper. A change to
    // that nesting has to be followed here.
    QWidget* categoryBox = dialog->categoryAnchor()->parentWidget()->parentWidget();
    // Just inside the box's left edge, half way down, and inside its top edge, half way across.
    const auto ringed = [&](const QImage& image, QWidget* box) {
        // The image is of the whole page, so the box is mapped into page coordinates first.
        const QRectF r(box->mapTo(&page, QPoint(0, 0)), box->size());
        return near(pixelAt(image, {r.left() + 1, r.center().y()}), ui::FocusRing::color, 40) &&
               near(pixelAt(image, {r.center().x(), r.top() + 1}), ui::FocusRing::color, 40);
    };
    QImage image = renderAndSave(page, "dictionary-add-word-keyboard");
    EXPECT_TRUE(ringed(image, wordBox)) << "no ring on the word field as the sheet opened from the keyboard";
    EXPECT_FALSE(ringed(image, categoryBox));

    // Allows for other stops on the way, but gives up after four Tabs so that an unreachable
    // anchor fails the assertion instead of looping on.
    for (int tabs = 0; tabs < 4 && !dialog->categoryAnchor()->hasFocus(); ++tabs) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(dialog->categoryAnchor()->hasFocus());
    image = renderAndSave(page, "dictionary-add-word-keyboard-category");
    EXPECT_TRUE(ringed(image, categoryBox));
    EXPECT_FALSE(ringed(image, wordBox)) << "the ring stayed on the word field";

    // A single Shift+Tab has to be enough: the word field is the stop directly before the
    // category.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(dialog->wordField()->hasFocus());
    image = renderAndSave(page, "dictionary-add-word-keyboard-back");
    EXPECT_TRUE(ringed(image, wordBox)) << "no ring on the word field reached by Shift+Tab";
    EXPECT_FALSE(ringed(image, categoryBox));
}

// As in the main window: the page waits in a stack behind another one while its words load, and comes
// forward into a detail area 920 wide. Every control of the toolbar lies inside the page, and the page
// scrolls no wider than it is.
TEST(DictionaryScreen, ComingForwardAfterLoadingBehindAnotherPageFitsItsWidth) {
    DictionaryFixture f;
    InMemoryUserDefaults defaults;
    f.peer.setWords(sampleWords());
    // Declared after the fixture and the defaults, the host goes first and takes the screen with
    // it while the objects the screen refers to still exist.
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* stack = new QStackedLayout(&host);
    // The first widget added to the stack becomes its current page, so the screen starts out
    // hidden.
    stack->addWidget(new QWidget);
    auto* screen = new DictionaryScreen(f.model, {f.toasts, defaults, {}});
    stack->addWidget(screen);
    host.resize(920, 700);
    host.show();
    // Loads the model directly, since the hidden screen has had no show event to start a load.
    f.load();
    QCoreApplication::processEvents();
    ASSERT_FALSE(screen->isVisible());

    stack->setCurrentWidget(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 8; }));
    // Lets the layout requests posted by the new rows run before sizes are measured.
    QCoreApplication::processEvents();
    const QRect page = screen->rect();
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    QStringList outside;
    // Hidden controls are left out, as they may not have been laid out. The names of those outside
    // are collected so that a failure says which they are.
    for (QAbstractButton* control : screen->findChildren<QAbstractButton*>()) {
        if (!control->isVisible()) continue;
        const QRect box(control->mapTo(screen, QPoint(0, 0)), control->size());
        if (!page.contains(box)) outside.append(control->accessibleName());
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
    // 920 - 24 - 0.5 is 895.5, the middle of a line one wide that ends 24 from the page's edge.
    const QImage image = renderAndSave(host, "dictionary-screen-920");
    // The card's right border stands inside the page, 24 from its edge.
    EXPECT_FALSE(near(pixelAt(image, {920 - 24 - 0.5, 250}), kWhite));
}

// A screen reader finds each row: the word, when it was last used, its source and how often it was used,
// and a Remove button on every row (it has no pointer to show the button with) that asks before removing.
// In the add-word dialog the category is a combo box whose choices it can read and pick.
TEST(DictionaryScreen, RowsAndTheCategoryAreOnTheAccessibilityBus) {
    // The body runs only where inAccessibleChild() says so; elsewhere the test ends here.
    if (!inAccessibleChild()) return;
    ScreenFixture f;
    f.screen.setAttribute(Qt::WA_DontShowOnScreen, false);
    auto used = W("1", "Kubernetes", "jargon", "drive");
    used.lastUsedAt = "2025-01-05T10:00:00Z";
    used.timesUsed = 3;
    auto unused = W("2", "Ada Lovelace", "person", "user");
    unused.lastUsedAt = {};
    f.peer.setWords({used, unused});
    f.showAndSettle();
    ASSERT_EQ(f.screen.rows().size(), 2);
    std::vector<AccessibleElement> all;
    // Gives the role of every element with this name, so comparing with one "label" also fails
    // when a text is announced twice. It reads all by reference and therefore sees each new
    // snapshot.
    const auto roles = [&](const QString& name) {
        QStringList found;
        for (const auto& e : all)
            if (e.name == name) found << e.role;
        return found;
    };
    ASSERT_TRUE(waitUntil([&] {
        all = ownShowingElements();
        return roles("Ada Lovelace") == QStringList{"label"};
    }, std::chrono::seconds(20))) << "the rows never showed on the bus";
    // The date's wording depends on locale and time zone, so the expected text comes from the same
    // function the views use.
    const QString lastUsed = DictionaryTexts::lastUsedText(f.screen.rows()[0]->entry().lastUsed);
    for (const QString& text : {QStringLiteral("Kubernetes"), lastUsed, QStringLiteral("Drive"), QStringLiteral("3\u00D7"),
                                QStringLiteral("User Added")})
        EXPECT_EQ(roles(text), QStringList{"label"}) << text.toStdString();
    // Exactly one dash is allowed: the first row has a date, and the second row's count must not
    // read as a dash too.
    EXPECT_EQ(roles("\u2014"), QStringList{"label"}) << "the second row's last use";
    EXPECT_FALSE(roles(DictionaryTexts::timesUsedText(f.screen.rows()[1]->entry().timesUsed)).isEmpty()) << "the second row's count";
    EXPECT_EQ(roles("Remove Kubernetes"), QStringList{"push button"});
    EXPECT_EQ(roles("Remove Ada Lovelace"), QStringList{"push button"});
    // The texts are where they are drawn: the word inside its row.
    const DictionaryRow* first = f.screen.rows()[0];
    // Accessible extents are compared in screen coordinates, hence the mapping to global.
    const QRect row(first->mapToGlobal(QPoint(0, 0)), first->size());
    for (const auto& e : all) {
        if (e.name == "Kubernetes") {
            EXPECT_TRUE(row.contains(e.extents)) << "the word is read outside its row";
        }
    }

    EXPECT_TRUE(pressOwnAccessibleButton("Remove Ada Lovelace"));
    const QString asks = DictionaryTexts::confirmRemoveWordTitle("Ada Lovelace");
    EXPECT_TRUE(waitUntil([&] {
        all = ownShowingElements();
        return !roles(asks).isEmpty();
    }, std::chrono::seconds(20))) << "removing did not ask first";
    // The press has only opened the question; both words have to be there until it is answered.
    EXPECT_EQ(f.peer.words().size(), 2);

    auto* dialog = qobject_cast<AddWordDialog*>(f.screen.openAddWord());
    ASSERT_NE(dialog, nullptr);
    dialog->model().setCategory("Projects");
    std::optional<AccessibleElement> combo;
    QStringList choices, checked;
    // Each round takes a new snapshot and clears the results first, so choices from an earlier,
    // incomplete round are not counted twice.
    EXPECT_TRUE(waitUntil([&] {
        all = ownShowingElements();
        combo.reset();
        choices.clear();
        checked.clear();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].role != "combo box") continue;
            combo = all[i];
            // Its choices follow it, depth first.
            for (std::size_t j = i + 1; j < all.size() && j <= i + std::size_t(all[i].children); ++j) {
                choices << all[j].name;
                if (all[j].checked) checked << all[j].name;
            }
        }
        return combo.has_value() && !choices.isEmpty();
    }, std::chrono::seconds(20))) << "no combo box on the bus";
    ASSERT_TRUE(combo.has_value());
    EXPECT_EQ(combo->name, "Category");
    EXPECT_EQ(choices, AddWordModel::categories);
    EXPECT_EQ(checked, QStringList{"Projects"});
    // Picks through the accessibility interface, and the change has to arrive in the model, not
    // just in the box.
    EXPECT_TRUE(actOnOwnAccessibleElement("Jargon", "list item"));
    EXPECT_TRUE(waitUntil([&] { return dialog->model().category() == QStringLiteral("Jargon"); }));
}

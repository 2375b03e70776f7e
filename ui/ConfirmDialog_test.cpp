/*
 * Drives real dialogs with synthetic clicks and keys, then reads back visibility, result codes,
 * layout boxes and rendered pixels. The tests go from the dialog alone, through its colours and
 * measurements, to its life over a window and where the keyboard starts. Clicks and keys are
 * delivered at once, so closing can be checked on the next line; window activation and focus may
 * come later, so those checks wait with waitUntil().
 */
#include "ui/ConfirmDialog.h"

#include "ui/Outset.h"
#include "ui/SheetHost.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"
#include "ui/testsupport/Screens.h"
#include "ui/testsupport/TabWalk.h"
#include "testing/EventLoop.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

namespace {
// Takes the outset off a widget's geometry, so that the numbers below compare with the margins and
// spacings the dialog sets.
QRect layoutBox(const QWidget* w) { return w->geometry().marginsRemoved(Outset::of(w)); }
}  // namespace

TEST(ConfirmDialog, EveryWayOutClosesAndOnlyConfirmRunsTheAction) {
    struct Case {
        const char* name;
        std::function<void(ConfirmDialog&)> act;
        bool confirms;
    };
    const Case cases[] = {
        {"escape", [](ConfirmDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"return", [](ConfirmDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, true},
        {"close", [](ConfirmDialog& d) { QTest::mouseClick(d.closeButton(), Qt::LeftButton); }, false},
        {"cancel", [](ConfirmDialog& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); }, false},
        {"confirm", [](ConfirmDialog& d) { QTest::mouseClick(d.confirmButton(), Qt::LeftButton); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int confirmed = 0;
        bool visibleDuringConfirm = false;
        // The callback looks at the dialog through this pointer, which is set before act() can run
        // the callback.
        ConfirmDialog* dialog = nullptr;
        ConfirmDialog d("Delete this dictation?", "It is removed from your history on this computer.", "Delete", true, [&] {
            ++confirmed;
            visibleDuringConfirm = dialog->isVisible();
        });
        dialog = &d;
        d.show();
        ASSERT_TRUE(d.isVisible());
        c.act(d);
        EXPECT_FALSE(d.isVisible());
        // A count, unlike a flag, also catches an action that runs twice, as it would if Return
        // reached both the button and the dialog.
        EXPECT_EQ(confirmed, c.confirms ? 1 : 0);
        if (c.confirms) {
            EXPECT_TRUE(visibleDuringConfirm) << "the action runs before the dialog closes";
            EXPECT_EQ(d.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(d.result(), QDialog::Rejected);
        }
    }
}

TEST(ConfirmDialog, ConfirmIsRedOnlyWhenDestructive) {
    for (bool destructive : {false, true}) {
        ConfirmDialog d("Sign out?", "You can sign in again at any time.", destructive ? "Delete" : "Sign out", destructive, [] {});
        EXPECT_EQ(d.width(), 343);
        const QImage image = renderAndSave(d, destructive ? "confirm-dialog-destructive" : "confirm-dialog");
        const QRect confirm = layoutBox(d.confirmButton());
        // Six points in from the left edge at mid height lies on the plate, clear of the caption,
        // which has 28 points of padding before it.
        const QColor plate = pixelAt(image, QPointF(confirm.left() + 6, confirm.center().y()));
        EXPECT_TRUE(near(plate, destructive ? ConfirmDialog::destructiveFill : QColor(Qt::black), 2)) << plate.name().toStdString();
        // Cancel: white with a grey outline, at the trailing side of the row, 44 high.
        const QRect cancel = layoutBox(d.cancelButton());
        EXPECT_EQ(cancel.height(), 44);
        // QRect::right() is left + width - 1, hence the extra 1: a box at 100, 50 wide, has
        // right() 149, and a neighbour at 162 leaves 162 - 149 - 1 = 12.
        EXPECT_EQ(confirm.left() - cancel.right() - 1, 12);
        EXPECT_EQ(d.width() - confirm.right() - 1, 24);
        EXPECT_TRUE(near(pixelAt(image, QPointF(cancel.left() + 6, cancel.center().y())), Qt::white, 1));
        EXPECT_TRUE(near(pixelAt(image, QPointF(cancel.left() + 0.25, cancel.center().y())), QColor(229, 231, 235), 6));
    }
}

TEST(ConfirmDialog, LongTextsMakeItTallerNeverWiderAndKeepTheCloseButtonUp) {
    ConfirmDialog shortDialog("Sign out?", "", "Sign out", false, [] {});
    ConfirmDialog longDialog(
        "Delete every dictation, every dictionary word and every setting stored for this account?",
        "This cannot be undone. Your history, your custom dictionary and your preferences are deleted from this computer "
        "and from the service. Connected accounts are disconnected.",
        "Delete everything", true, [] {});
    renderAndSave(shortDialog, "confirm-dialog-empty-message");
    renderAndSave(longDialog, "confirm-dialog-long");
    EXPECT_EQ(longDialog.width(), 343);
    EXPECT_GT(longDialog.height(), shortDialog.height());
    // The long title wraps, and top alignment holds the close button at the header's margin of 24
    // instead of centring it beside the text.
    EXPECT_EQ(layoutBox(longDialog.closeButton()).top(), 24);
    EXPECT_EQ(layoutBox(longDialog.closeButton()).right(), 343 - 24 - 1);
    // An empty message still keeps its row's padding: 10 under the header and 24 under the message.
    const QRect close = layoutBox(shortDialog.closeButton());
    // The sum works because the short title is no taller than the close button and the empty
    // message adds no height: bottom() + 1 is the first row below the button, then come 10 and 24.
    EXPECT_EQ(layoutBox(shortDialog.cancelButton()).top(), close.bottom() + 1 + 10 + 24);
}

TEST(ConfirmDialog, PresentedOverAWindowItGoesAwayByItselfAfterConfirming) {
    QWidget window;
    window.show();
    int confirmed = 0;
    // QPointer turns null when the dialog is deleted, which is what the last check reads.
    QPointer<ConfirmDialog> dialog =
        ConfirmDialog::present(&window, "Remove word?", "“Orvelle” is removed from your dictionary.", "Remove", true, [&] { ++confirmed; });
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    QTest::keyClick(dialog, Qt::Key_Return);
    // WA_DeleteOnClose leaves a deferred delete in the queue; it is sent by hand because no event
    // loop runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(dialog.isNull());
}

// Keys go where a person's key presses go: to the widget that holds the keyboard. The dialog opens with
// it on the confirm button, so Return confirms at once (the action once, then the dialog closes); Tab
// then Return takes Cancel; Escape cancels. The same over a window and inside a page's sheet.
TEST(ConfirmDialog, OpensWithTheKeyboardOnConfirmSoReturnConfirms) {
    struct Keys {
        const char* name;
        bool tabToCancel;
        Qt::Key key;
        int confirms;
    };
    const Keys cases[] = {
        {"Return", false, Qt::Key_Return, 1},
        {"keypad Enter", false, Qt::Key_Enter, 1},
        {"Tab to Cancel, Return", true, Qt::Key_Return, 0},
        {"Escape", false, Qt::Key_Escape, 0},
    };
    for (const bool asSheet : {false, true}) {
        for (const Keys& c : cases) {
            SCOPED_TRACE(std::string(asSheet ? "in a sheet, " : "over a window, ") + c.name);
            QWidget window;
            window.resize(700, 500);
            auto* before = new QPushButton(QStringLiteral("Remove Orvelle"));
            (new QVBoxLayout(&window))->addWidget(before);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
            // The keyboard starts on a button behind the dialog, so finding it on the confirm
            // button later shows that the dialog took it.
            before->setFocus(Qt::TabFocusReason);
            int confirmed = 0;
            QPointer<ConfirmDialog> dialog;
            if (asSheet) {
                dialog = new ConfirmDialog("Remove word?", "“Orvelle” is removed.", "Remove", true, [&] { ++confirmed; });
                SheetHost::present(&window, dialog, dialog->windowTitle());
            } else {
                dialog = ConfirmDialog::present(&window, "Remove word?", "“Orvelle” is removed.", "Remove", true, [&] { ++confirmed; });
                dialog->activateWindow();
            }
            ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->confirmButton(); }))
                << "the keyboard is on "
                << (QApplication::focusWidget() ? spokenName(QApplication::focusWidget()).toStdString() : "nothing");
            EXPECT_EQ(spokenName(QApplication::focusWidget()), "Remove");
            // Runs for the Cancel case alone and gives up after three Tabs. Keys go to whatever
            // holds the focus now, so a broken tab order fails here and not in the final count.
            for (int tabs = 0; c.tabToCancel && spokenName(QApplication::focusWidget()) != "Cancel"; ++tabs) {
                ASSERT_LT(tabs, 3) << "Tab never reached Cancel";
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "Tab left the dialog";
            }
            QTest::keyClick(QApplication::focusWidget(), c.key);
            // A presented dialog deletes itself, so the pointer may be null already; one that is
            // still there has to be hidden.
            EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); })) << "the dialog stayed";
            EXPECT_EQ(confirmed, c.confirms);
        }
    }
}

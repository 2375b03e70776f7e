/*
 * Exercises the deletion survey first through its model and then through the real sheet. The model
 * tests follow titles, button labels, the kept text and the one answer sent at the end; the view
 * tests sample rendered pixels and walk the steps by keyboard over a page. The Sheet helper
 * collects what the model reports through its two callbacks, so a test can tell an answer from a
 * mere dismissal. Moving on always goes through advance(), either called directly or reached by
 * pressing the primary button.
 */
#include "settings/DeleteAccountSheet.h"

#include "testing/EventLoop.h"
#include "ui/SheetHost.h"
#include "ui/TextButton.h"
#include "ui/testsupport/TabWalk.h"
#include "ui/testsupport/Screens.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settings;
using Purpose = settingsmodels::DeleteAccountSheetModel::Purpose;
using Step = settingsmodels::DeleteAccountSheetModel::Step;

namespace {

// Both callbacks capture this and write to the members above the model, so those are declared
// first and outlive it, and the struct has to stay where it was built.
struct Sheet {
    QList<services::DeletionFeedback> answers;
    int dismissed = 0;
    settingsmodels::DeleteAccountSheetModel model;
    explicit Sheet(Purpose purpose)
        : model(purpose, [this](const services::DeletionFeedback& f) { answers.append(f); }, [this] { ++dismissed; }) {}
};

}  // namespace

TEST(DeleteAccountSheet, OffersEveryReasonWithSomethingElseLast) {
    for (int i = 0; i < 5; ++i) {
        const QList<services::DeletionReason> reasons = services::DeletionReasons::offered();
        // Comparing sets ignores order, so only the last place is pinned down. Sets would also
        // hide a repeated reason, which the size check catches.
        EXPECT_EQ(QSet<services::DeletionReason>(reasons.begin(), reasons.end()),
                  QSet<services::DeletionReason>(services::DeletionReasons::allCases.begin(), services::DeletionReasons::allCases.end()));
        EXPECT_EQ(reasons.size(), 6);
        EXPECT_EQ(reasons.last(), services::DeletionReason::other);
    }
}

TEST(DeleteAccountSheet, TitlesAndPrimaryLabelsFollowStepReasonAndPurpose) {
    Sheet del(Purpose::deleteAccount);
    EXPECT_EQ(del.model.step(), Step::confirm);
    EXPECT_EQ(del.model.title(), "Delete your account?");
    EXPECT_EQ(del.model.primaryTitle(), "Continue");
    EXPECT_FALSE(del.model.isPrimaryDisabled());
    // Deleting starts at the confirm step, so this leads to the reasons, with none picked and the
    // primary button disabled.
    del.model.advance();
    EXPECT_EQ(del.model.title(), "What\u2019s the main reason you\u2019re deleting your account?");
    EXPECT_EQ(del.model.primaryTitle(), "Delete account");
    EXPECT_TRUE(del.model.isPrimaryDisabled());
    del.model.advance();  // disabled: nothing
    EXPECT_TRUE(del.answers.isEmpty());

    Sheet un(Purpose::uninstall);
    EXPECT_EQ(un.model.step(), Step::reason);
    EXPECT_EQ(un.model.title(), "Why are you uninstalling Orvelle?");
    EXPECT_EQ(un.model.primaryTitle(), "Send");
    // One negation over the three: it fails if any of the ways out is offered.
    EXPECT_FALSE(un.model.showsClose() || un.model.showsCancel() || un.model.showsBack());
    un.model.close();
    EXPECT_EQ(un.dismissed, 0);  // no way out but answering

    // This reason has a follow-up question, so the primary button turns from Send into Continue
    // and advancing opens the text step instead of sending.
    un.model.pick(services::DeletionReason::notExpected);
    EXPECT_EQ(un.model.primaryTitle(), "Continue");
    un.model.advance();
    EXPECT_EQ(un.model.step(), Step::followUp);
    EXPECT_EQ(un.model.title(), "What were you expecting?");
    EXPECT_EQ(un.model.primaryTitle(), "Send");
    // Space, newline and no-break space together still count as no answer. The check ignores white
    // space, but the text sent further down keeps its own.
    un.model.setDetail(" \n\u00a0");
    EXPECT_TRUE(un.model.isPrimaryDisabled());
    un.model.setDetail(" more\n");
    un.model.advance();
    ASSERT_EQ(un.answers.size(), 1);
    EXPECT_EQ(un.answers[0], (services::DeletionFeedback{services::DeletionReason::notExpected, " more\n", "linux"}));  // as typed
    EXPECT_EQ(un.dismissed, 1);
}

TEST(DeleteAccountSheet, BackKeepsTheTextAndAnotherReasonSendsItAtOnce) {
    Sheet s(Purpose::deleteAccount);
    s.model.advance();
    s.model.pick(services::DeletionReason::other);
    s.model.advance();
    EXPECT_EQ(s.model.title(), "Tell us more");
    // 1200 letters, an e and a combining accent make 1202 code units; the model keeps the first
    // 1000, so the tail is gone.
    s.model.setDetail(QString(1200, 'a') + QStringLiteral("e\u0301"));
    EXPECT_EQ(s.model.detail(), QString(1000, 'a'));
    s.model.back();
    EXPECT_EQ(s.model.step(), Step::reason);
    // Unlike the reason before it, this one has no follow-up, so a single advance sends the
    // answer. The text written for the earlier reason goes along with it.
    s.model.pick(services::DeletionReason::tooExpensive);
    s.model.advance();
    ASSERT_EQ(s.answers.size(), 1);
    EXPECT_EQ(s.answers[0], (services::DeletionFeedback{services::DeletionReason::tooExpensive, QString(1000, 'a'), "linux"}));
}

TEST(DeleteAccountSheet, RendersEveryStep) {
    // Spelled out instead of read from the theme, so a changed destructive colour fails the test.
    // The comparison allows a small difference of 6.
    QColor red(220, 38, 38);
    {
        Sheet s(Purpose::deleteAccount);
        DeleteAccountSheet view(s.model);
        const QImage confirm = orvelle::testing::renderAndSave(view, "delete-account-confirm");
        // The button's geometry is relative to the footer, so the footer's position is added to
        // get sheet coordinates. This works because the footer is a direct child of the sheet. The
        // pixel sampled is 4 below the button's top edge, on the plate and above the label.
        const QRect b = view.primaryButton()->geometry().translated(view.primaryButton()->parentWidget()->pos());
        EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(confirm, QPointF(b.center().x(), b.top() + 4)), red, 6));
        s.model.advance();
        orvelle::testing::renderAndSave(view, "delete-account-reason-none");
        s.model.pick(s.model.reasons()[1]);
        orvelle::testing::renderAndSave(view, "delete-account-reason-picked");
        s.model.pick(services::DeletionReason::other);
        s.model.advance();
        orvelle::testing::renderAndSave(view, "delete-account-follow-up-empty");
        ASSERT_NE(view.editor(), nullptr);
        // setPlainText emits textChanged, so this takes the same way to the model as typing does.
        view.editor()->setPlainText("It kept mishearing names.");
        EXPECT_EQ(s.model.detail(), "It kept mishearing names.");
        orvelle::testing::renderAndSave(view, "delete-account-follow-up-typed");
    }
    {
        Sheet s(Purpose::uninstall);
        DeleteAccountSheet view(s.model);
        orvelle::testing::renderAndSave(view, "uninstall-reason-none");
        s.model.pick(services::DeletionReason::notUsing);
        const QImage img = orvelle::testing::renderAndSave(view, "uninstall-reason-picked");
        const QRect b = view.primaryButton()->geometry().translated(view.primaryButton()->parentWidget()->pos());
        EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(img, QPointF(b.center().x(), b.top() + 4)), DeleteAccountSheet::ink, 6));
    }
}

// Walked with the keyboard alone (keys sent where a person's go: to the widget holding the keyboard), over
// a page: each step keeps the keyboard inside the sheet, on its first control (the follow-up's text area),
// is named by its own title, keeps Tab inside, and Escape cancels it.
TEST(DeleteAccountSheet, EveryStepKeepsTheKeyboardAndAnswersEscape) {
    struct Case {
        Step step;
        QString title;
        QString first;
    };
    const Case cases[] = {
        {Step::confirm, "Delete your account?", "Close"},
        {Step::reason, "What\u2019s the main reason you\u2019re deleting your account?", "Close"},
        {Step::followUp, "Tell us more", "Tell us more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QWidget page;
        page.resize(900, 700);
        auto* opener = new QPushButton(QStringLiteral("Delete Account"), &page);
        page.show();
        page.activateWindow();
        // Activation arrives through the event loop, and QApplication::focusWidget() gives nothing
        // useful until a window of this program is active.
        ASSERT_TRUE(orvelle::testing::waitUntil([&] { return page.isActiveWindow(); }));
        // The page holds the keyboard first, so the sheet has to take it over for the checks below
        // to pass.
        opener->setFocus(Qt::TabFocusReason);
        Sheet s(Purpose::deleteAccount);
        auto* view = new DeleteAccountSheet(s.model);
        ui::SheetHost::present(&page, view, s.model.title());

        const auto focused = [] { return QApplication::focusWidget(); };
        // Looks the widget up on each call, since moving to another step replaces the controls.
        const auto focusedName = [&] { return focused() ? orvelle::testing::spokenName(focused()) : QStringLiteral("nothing"); };
        // Tab to the control named `name`, never leaving the sheet, then Space.
        const auto press = [&](const QString& name) {
            for (int tabs = 0; focusedName() != name; ++tabs) {
                // The limit ends the walk if the name is never met. An ASSERT in a lambda leaves
                // only the lambda, so the step check after the presses is what stops the test
                // itself.
                ASSERT_LT(tabs, 12) << "Tab never reached " << name.toStdString();
                QTest::keyClick(focused(), Qt::Key_Tab);
                ASSERT_TRUE(focused() && view->isAncestorOf(focused())) << "Tab left the sheet";
            }
            QTest::keyClick(focused(), Qt::Key_Space);
        };
        // Walks to the step under test: confirm needs no press, reason one Continue, and follow-up
        // a Continue, a picked reason and a second Continue.
        if (c.step != Step::confirm) press("Continue");
        if (c.step == Step::followUp) {
            press("Something else");
            ASSERT_EQ(s.model.picked(), services::DeletionReason::other);
            press("Continue");
        }
        ASSERT_EQ(s.model.step(), c.step);
        EXPECT_TRUE(orvelle::testing::waitUntil([&] { return focused() && view->isAncestorOf(focused()); }))
            << "the keyboard is on " << focusedName().toStdString();
        EXPECT_EQ(focusedName(), c.first);
        EXPECT_EQ(orvelle::testing::spokenName(view), c.title);
        if (c.step == Step::followUp) {
            QTest::keyClicks(focused(), "names");
            EXPECT_EQ(s.model.detail(), "names");
            // Tab leaves the box as in any form, and Shift+Tab comes back to it; neither is typed.
            QWidget* box = focused();
            QTest::keyClick(box, Qt::Key_Tab);
            EXPECT_NE(focused(), box) << "Tab stayed in the box";
            EXPECT_TRUE(focused() && view->isAncestorOf(focused()));
            QTest::keyClick(focused(), Qt::Key_Backtab);
            EXPECT_EQ(focused(), box) << "Shift+Tab did not come back to the box";
            // Leaves the box backwards as well, then Tab returns to it, so that the Escape below
            // is sent from the text area, where a person would be.
            QTest::keyClick(box, Qt::Key_Backtab);
            EXPECT_NE(focused(), box) << "Shift+Tab stayed in the box";
            EXPECT_EQ(s.model.detail(), "names");
            QTest::keyClick(focused(), Qt::Key_Tab);
            ASSERT_EQ(focused(), box);
        }
        // Sent to the focused control, not to the sheet, so it has to travel up to the sheet's own
        // key handling. It must dismiss once and send no answer.
        QTest::keyClick(focused(), Qt::Key_Escape);
        EXPECT_EQ(s.dismissed, 1);
        EXPECT_TRUE(s.answers.isEmpty());
    }
}

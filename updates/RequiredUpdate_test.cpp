/*
 * Checks the window rules at three depths. Plain model tests cover blocking and the refusal
 * sentences, fixture tests record each show and close on a fake host, and the last two drive the
 * real BlockingWindowHost, one of them under an X server. The fixture tests count shows to tell an
 * opening, a refresh and silence apart, so their steps depend on the order and on the counts
 * reached before them.
 */
#include "updates/RequiredUpdate.h"

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::updates;

// Blocking comes from noteDecision alone, while the sentence also depends on the stage; the loop
// therefore keeps one required decision and changes only the stage.
TEST(RequiredUpdateBlocking, FollowsTheLastDecisionAndWordsTheRefusal) {
    RequiredUpdate model;
    const UpdateOffer offer{"2.4", 812, ""};
    EXPECT_FALSE(model.isBlocking());
    model.noteDecision(UpdateDecision::required(offer));
    EXPECT_TRUE(model.isBlocking());

    const QString needs = "Orvelle needs an update. Choose Check for updates in the menu.";
    const QString downloading = "Orvelle is downloading a required update.";
    const std::vector<std::pair<UpdateStage, QString>> cases = {
        {UpdateStage::found(offer, true), "Open Orvelle to install the required update."},
        {UpdateStage::failed("x", offer, true), "Open Orvelle to install the required update."},
        {UpdateStage::readyToRelaunch(offer, true), "Restart Orvelle to install the required update."},
        {UpdateStage::downloading(1, 2), downloading},
        {UpdateStage::extracting(0.5), downloading},
        {UpdateStage::installing(), downloading},
        {UpdateStage::idle(), needs},
        {UpdateStage::checking(), needs},
        {UpdateStage::upToDate(), needs}};
    for (const auto& [stage, sentence] : cases) {
        // No host and an empty action are allowed here: present returns early and nothing is
        // pressed.
        model.setStage(stage, {});
        EXPECT_EQ(model.refusalMessage(true), sentence) << toString(stage).toStdString();
    }

    // A stage that says required does not block by itself.
    model.noteDecision(UpdateDecision::available(offer));
    model.setStage(UpdateStage::found(offer, true), {});
    EXPECT_FALSE(model.isBlocking());
    model.noteDecision(UpdateDecision::none());
    EXPECT_FALSE(model.isBlocking());
}

// A build without an updater offers no check in its menu: its refusal names the version to install and
// says how, however the decision's offer reads.
TEST(RequiredUpdateBlocking, ABuildThatCannotUpdateItselfSaysHowToGetTheVersion) {
    struct Case {
        QString version;
        bool canUpdateItself;
        QString sentence;
    };
    // Each row varies either the version text or the updater flag. The padded version must be
    // trimmed before it enters the sentence, and the last row shows that a build with an updater
    // does not name the version at all.
    const std::vector<Case> cases = {
        {"2.5", false, "Orvelle needs an update to version 2.5. Install it the way you installed Orvelle."},
        {" 2.5 ", false, "Orvelle needs an update to version 2.5. Install it the way you installed Orvelle."},
        {"", false, "Orvelle needs an update. Install the new version the way you installed Orvelle."},
        {"2.5", true, "Orvelle needs an update. Choose Check for updates in the menu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.toStdString() + (c.canUpdateItself ? ", can update itself" : ", cannot"));
        RequiredUpdate model;
        model.noteDecision(UpdateDecision::required({c.version, 900, ""}));
        EXPECT_EQ(model.refusalMessage(c.canUpdateItself), c.sentence);
    }
}

#include "testing/LogCapture.h"
#include "updates/BlockingWindow.h"
#include "updates/UpdateView.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"

#include <QKeyEvent>
#include <QTest>

namespace {

// Copies the content of each show, so a test can still inspect an earlier call after the model has
// moved on. It follows the real contract by becoming visible on show, which the model relies on to
// choose between opening and refreshing.
struct RecordingHost final : UpdateWindowHost {
    std::vector<std::pair<Content, bool>> shows;  // content, brought up
    int closes = 0;
    bool visible = false;
    void show(const Content& c, bool bringUp) override {
        shows.emplace_back(c, bringUp);
        visible = true;
    }
    void close() override {
        ++closes;
        visible = false;
    }
    bool isVisible() const override { return visible; }
};

// Counts only checks the user asked for; it reports no stage itself, so the tests feed the results
// in through setStage.
struct RecordingUpdating final : Updating {
    int userChecks = 0;
    void checkForUpdates() override { ++userChecks; }
    void checkInBackground() override {}
    bool checksAutomatically() const override { return false; }
    void setChecksAutomatically(bool) override {}
};

struct PromptFixture : ::testing::Test {
    RequiredUpdate model;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    // Read through the lambda at each call, so changing it takes effect without telling the model.
    bool active = true;
    std::vector<UpdateAction> actions;
    const UpdateOffer offer{"2.5", 900, ""};
    RequiredUpdate::Action action() {
        return [this](UpdateAction a) { actions.push_back(a); };
    }
    void SetUp() override {
        model.setWindowHost(host);
        model.setApplicationActive([this] { return active; });
    }
};

}  // namespace

TEST_F(PromptFixture, OpensOncePerPromptPeriodWhileAttachedAndActive) {
    // Not attached yet, so the stage is stored and waits without using up the prompt.
    model.setStage(UpdateStage::found(offer, false), action());
    EXPECT_TRUE(host->shows.empty());  // dashboard not on screen

    active = false;
    // Attaching in the background must leave hasPrompted_ false; otherwise presentIfPending could
    // not open the window once the application is active.
    model.attach();
    EXPECT_TRUE(host->shows.empty());  // in the background
    active = true;
    model.presentIfPending();
    ASSERT_EQ(host->shows.size(), 1u);
    EXPECT_TRUE(host->shows[0].second);
    EXPECT_TRUE(host->shows[0].first.canBeClosed);

    model.dismiss();  // "Later" or the close button
    EXPECT_EQ(actions, std::vector{UpdateAction::later});
    // The recorded action does not change the stage, so it still needs the user; only hasPrompted_
    // holds the window back here.
    model.presentIfPending();
    EXPECT_EQ(host->shows.size(), 1u);  // not again in this period
    model.resetPrompt();                 // hidden or minimised
    model.presentIfPending();            // shown again
    EXPECT_EQ(host->shows.size(), 2u);
    model.dismiss();

    model.detach();
    // Even a fresh prompt period opens nothing while detached, so the count stays at 2.
    model.resetPrompt();
    model.presentIfPending();
    EXPECT_EQ(host->shows.size(), 2u);
    model.attach();  // the dashboard came back: a new period, and it prompts at once
    EXPECT_EQ(host->shows.size(), 3u);
    // attach clears hasPrompted_ and prompts again, but the host is still visible, so bringUp is
    // false.
    model.attach();  // attached again while shown: refreshed in place, not brought up again
    ASSERT_EQ(host->shows.size(), 4u);
    EXPECT_FALSE(host->shows.back().second);
}

TEST_F(PromptFixture, VisibleWindowFollowsStagesAndClosesOnIdle) {
    model.attach();
    model.setStage(UpdateStage::found(offer, false), action());
    ASSERT_EQ(host->shows.size(), 1u);
    model.act(UpdateAction::install);
    // A visible window is refreshed by any stage other than idle, even one that needs nothing from
    // the user. It cannot be closed now because the stage is busy, although no required decision
    // exists.
    model.setStage(UpdateStage::downloading(50, 200), action());
    ASSERT_EQ(host->shows.size(), 2u);
    EXPECT_FALSE(host->shows.back().second);  // refreshed in place
    EXPECT_FALSE(host->shows.back().first.canBeClosed);
    // Goes through closeWindow, not dismiss, so no later is sent and the only recorded action
    // remains the install.
    model.setStage(UpdateStage::idle(), action());
    EXPECT_EQ(host->closes, 1);
    EXPECT_EQ(actions, std::vector{UpdateAction::install});  // closing on idle reports nothing
}

TEST_F(PromptFixture, RequiredDecisionBlocksUntilItEnds) {
    orvelle::testing::LogCapture log;
    model.attach();
    model.noteDecision(UpdateDecision::available(offer));
    model.setStage(UpdateStage::found(offer, false), action());
    ASSERT_EQ(host->shows.size(), 1u);
    // The count stays at 1 because a decision that starts blocking does not refresh an open
    // window; the readyToRelaunch stage below shows the new form.
    model.noteDecision(UpdateDecision::required(offer));
    EXPECT_TRUE(model.isBlocking());
    EXPECT_EQ(host->shows.size(), 1u);  // takes its blocking form at the next refresh
    model.setStage(UpdateStage::readyToRelaunch(offer, false), action());
    EXPECT_TRUE(host->shows.back().first.blocking);
    EXPECT_FALSE(host->shows.back().first.canBeClosed);

    // Ending the required state refreshes at once, without waiting for a stage, so the user gets
    // the close button back.
    model.noteDecision(UpdateDecision::none());
    EXPECT_EQ(log.messages("OrvelleMac.updates").count("the required update is no longer required"), 1);
    EXPECT_FALSE(host->shows.back().first.blocking);
    EXPECT_TRUE(host->shows.back().first.canBeClosed);
    EXPECT_FALSE(host->shows.back().second);  // does not move
    // From none to available nothing was blocking before, so the message is not logged a second
    // time.
    model.noteDecision(UpdateDecision::available(offer));
    EXPECT_EQ(log.messages("OrvelleMac.updates").count("the required update is no longer required"), 1);
}

TEST_F(PromptFixture, CheckForUpdatesFromTheMenu) {
    RecordingUpdating updating;
    model.checkForUpdates(&updating);  // detached and idle: still a check the user asked for
    EXPECT_EQ(updating.userChecks, 1);
    // The pending check ignores the checking stage; only the upToDate result opens the window,
    // which the automatic prompt would not do while detached.
    model.setStage(UpdateStage::checking(), action());
    EXPECT_TRUE(host->shows.empty());
    model.setStage(UpdateStage::upToDate(), action());
    ASSERT_EQ(host->shows.size(), 1u);
    EXPECT_EQ(host->shows[0].first.stage, UpdateStage::upToDate());
    model.act(UpdateAction::later);  // "Done"
    EXPECT_EQ(actions, std::vector{UpdateAction::later});
    // Closes the window first, so the next stage cannot appear as a refresh; detached, it waits
    // until the menu asks for it.
    model.setStage(UpdateStage::idle(), action());

    // Something to show already: open at once, no check.
    model.setStage(UpdateStage::readyToRelaunch(offer, false), action());
    // The restart question is shown instead of a new check: shows goes from 1 to 2 and userChecks
    // stays at 1.
    model.checkForUpdates(&updating);
    EXPECT_EQ(updating.userChecks, 1);
    EXPECT_EQ(host->shows.size(), 2u);
    model.setStage(UpdateStage::idle(), action());

    // A decision ends the wait: the next stage opens only under the automatic rule (detached here).
    model.checkForUpdates(&updating);
    // noteDecision clears the pending check, so the found stage has to pass the automatic rule,
    // and that fails while detached.
    model.noteDecision(UpdateDecision::none());
    model.setStage(UpdateStage::found(offer, false), action());
    EXPECT_EQ(host->shows.size(), 2u);
}

TEST(BlockingWindowHost, EscapeAndCloseOnlyWhileClosable) {
    RequiredUpdate model;
    ui::MotionSettings motion;
    auto host = std::make_shared<BlockingWindowHost>(model, motion);
    model.setWindowHost(host);
    std::vector<UpdateAction> actions;
    const auto action = [&](UpdateAction a) { actions.push_back(a); };
    const UpdateOffer offer{"2.5", 900, ""};
    // Noted before the stage, so the first show is already blocking; given afterwards, it would
    // wait for the next refresh.
    model.noteDecision(UpdateDecision::required(offer));
    model.attach();
    model.setStage(UpdateStage::found(offer, true), action);
    ASSERT_TRUE(host->isVisible());
    BlockingWindow* window = host->window();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->content()->closeButton(), nullptr);
    // Escape and a programmatic close are separate ways out, so both must be refused, and neither
    // may send an answer.
    QTest::keyClick(window, Qt::Key_Escape);
    window->close();
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(actions.empty());

    model.noteDecision(UpdateDecision::available(offer));  // no longer required: closable in place
    // The window is fetched from the host again after the refresh instead of through the earlier
    // pointer.
    ASSERT_NE(host->window()->content()->closeButton(), nullptr);
    EXPECT_EQ(host->window()->content()->secondButton()->label().text, "Later");
    // Once closable, Escape acts like Later: the window goes away and exactly one answer reaches
    // the action.
    QTest::keyClick(host->window(), Qt::Key_Escape);
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(actions, std::vector{UpdateAction::later});
}

#include "testing/ChildTest.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Runs under the X server of the test session (the parent test starts it in a child with xcb).
TEST(BlockingWindowHost, AskedForEveryWorkspaceAndAboveOthers) {
    // The parent process only starts the child and checks its exit code. The xcb platform must be
    // chosen before the application object exists, hence the separate process; without a display
    // the test is skipped.
    if (!orvelle::testing::isChildTest()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
        const auto child = orvelle::testing::runTestInChild("BlockingWindowHost.AskedForEveryWorkspaceAndAboveOthers",
                                                            {{"QT_QPA_PLATFORM", "xcb"}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    RequiredUpdate model;
    ui::MotionSettings motion;
    auto host = std::make_shared<BlockingWindowHost>(model, motion);
    model.setWindowHost(host);
    model.attach();
    // The action is empty because no button is pressed; only the properties of the shown window
    // matter.
    model.setStage(UpdateStage::found({"2.5", 900, ""}, false), {});
    ASSERT_TRUE(host->isVisible());
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    Display* display = x11->display();
    // Returns an empty list when the property is absent or has a different type, so the checks
    // below fail instead of reading stray data.
    const auto property = [&](const char* name, Atom type) {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        // Offset 0 and length 16 are counted in 32-bit units, so up to 16 items are read; False
        // leaves the property in place.
        if (XGetWindowProperty(display, ::Window(host->window()->winId()), XInternAtom(display, name, False), 0, 16,
                               False, type, &actual, &format, &count, &after, &data) == Success && data) {
            const auto* longs = reinterpret_cast<unsigned long*>(data);
            // Copied out before XFree, since Xlib allocated the buffer and the caller must release
            // it.
            values.assign(longs, longs + count);
            XFree(data);
        }
        return values;
    };
    const auto desktop = property("_NET_WM_DESKTOP", XA_CARDINAL);
    ASSERT_EQ(desktop.size(), 1u);
    // All 32 bits set means every desktop in the window manager convention. The mask drops the
    // upper half, which a 64-bit long may fill by sign extension.
    EXPECT_EQ(desktop[0] & 0xFFFFFFFFul, 0xFFFFFFFFul);  // 32-bit items come back in longs
    const auto states = property("_NET_WM_STATE", XA_ATOM);
    // The state is an unordered list of atoms that may hold others too, so each wanted atom is
    // searched for rather than the whole list compared.
    EXPECT_NE(std::find(states.begin(), states.end(), XInternAtom(display, "_NET_WM_STATE_STICKY", False)), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), XInternAtom(display, "_NET_WM_STATE_ABOVE", False)), states.end());
}

/*
 * Tests the permissions step from the model up to the screen, then the Linux permissions on a real
 * session bus. FakePermissions stands in for the system: a test sets its fields, then calls the
 * model or advances the clock to make it look again. Fixture joins that fake, a hand-driven clock
 * and a list of reports to one model, so what the model reports can be compared as strings in
 * order. The rendering and keyboard tests put a real screen over the same model. The last test
 * uses no fake and skips itself where no accessibility bus runs.
 */
#include "onboarding/SetupPermissionsScreen.h"

#include "onboarding/LinuxPermissions.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/TextButton.h"
#include "ui/testsupport/Screens.h"

#include <QDBusConnectionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QAbstractButton>
#include <QTest>
#include <QStringList>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using Stage = SetupPermissionsModel::Stage;
using Mic = SystemPermissions::MicrophoneStatus;

namespace {

// Answers from plain fields and logs the requests in calls. Asking changes neither mic nor
// trusted, so a test must set them itself to act out the user's decision.
struct FakePermissions final : SystemPermissions {
    Mic mic = Mic::notDetermined;
    bool trusted = false;
    bool answerGrant = false;
    QStringList calls;
    MicrophoneStatus microphoneStatus() const override { return mic; }
    void requestMicrophoneAccess(std::function<void(bool)> done) override {
        calls << "requestMic";
        // Answers before requestMicrophoneAccess returns, so a test can check the reports straight
        // after asking, with no event loop.
        done(answerGrant);
    }
    bool isAccessibilityTrusted() const override { return trusted; }
    void requestAccessibility() override { calls << "requestAX"; }
    void openMicrophoneSettings() override { calls << "openSettings"; }
};

struct Fixture {
    FakePermissions system;
    orvelle::testing::ManualClock clock;
    QStringList reports;
    // Declared last because it is built from the members above and must be destroyed before them.
    // The callbacks capture this, so a Fixture has to stay where it was made.
    SetupPermissionsModel model{system,
                                   {[this](bool mic) { reports << (mic ? "viewed:mic" : "viewed:ax"); },
                                    [this](bool m, bool a) { reports << QStringLiteral("observe:%1%2").arg(m).arg(a); },
                                    [this] { reports << "forget"; }, [this] { reports << "denied:mic"; }},
                                   clock};
};

}  // namespace

TEST(SetupPermissions, StagesFollowTheGrantsAtEveryRefresh) {
    struct Case {
        Mic mic;
        bool trusted;
        Stage micStage, axStage;
        bool canContinue;
    };
    // Accessibility waits until the microphone is granted, unless it is already trusted: the third
    // row has a denied microphone and still expects accessibility as granted. A denied microphone
    // is at the same stage, asking, as one that was never asked for.
    const QList<Case> cases = {
        {Mic::notDetermined, false, Stage::asking, Stage::waiting, false},
        {Mic::authorised, false, Stage::granted, Stage::asking, false},
        {Mic::denied, true, Stage::asking, Stage::granted, false},
        {Mic::authorised, true, Stage::granted, Stage::granted, true},
    };
    for (const Case& c : cases) {
        // A new Fixture for each row, so no grant or running poll carries over from the row
        // before.
        Fixture f;
        f.system.mic = c.mic;
        f.system.trusted = c.trusted;
        f.model.shown();
        EXPECT_EQ(f.model.microphoneStage(), c.micStage);
        EXPECT_EQ(f.model.accessibilityStage(), c.axStage);
        EXPECT_EQ(f.model.canContinue(), c.canContinue);
    }
}

TEST(SetupPermissions, PollsEvery600msAndForgetsWhenLeft) {
    Fixture f;
    f.model.shown();
    // Showing the step looks at once, before any time passes. The digits are microphone, then
    // accessibility, so 00 means both are off.
    EXPECT_EQ(f.reports, QStringList{"observe:00"});
    f.system.mic = Mic::authorised;
    // 599 ms is one short of the poll, so the grant must still be unseen; the next millisecond
    // completes the 600 and brings it in.
    f.clock.advance(std::chrono::milliseconds(599));
    EXPECT_FALSE(f.model.micGranted());
    f.clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(f.model.micGranted());
    f.system.mic = Mic::notDetermined;  // switched off while shown
    // A grant is not kept once seen: the next full interval must take it back.
    f.clock.advance(std::chrono::milliseconds(600));
    EXPECT_FALSE(f.model.micGranted());
    f.model.hidden();
    EXPECT_EQ(f.reports.last(), "forget");
    const qsizetype n = f.reports.size();
    // Three seconds would fit five polls of 600 ms, so an equal count shows that nothing is
    // reported after leaving.
    f.clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(f.reports.size(), n);
}

TEST(SetupPermissions, AskingReportsAndOpensTheSettingsWhenSwitchedOff) {
    Fixture f;
    // answerGrant starts false, so this request is refused at once, and the view must be reported
    // ahead of the denial.
    f.model.askMicrophone();
    EXPECT_EQ(f.system.calls, QStringList{"requestMic"});
    EXPECT_EQ(f.reports, (QStringList{"viewed:mic", "denied:mic"}));

    f.system.mic = Mic::denied;
    // There is no refresh() since the change, so the button's text and the ask must follow the
    // status as it is now. Once denied, asking opens the settings instead of making a second
    // request.
    EXPECT_EQ(f.model.microphoneButton(), "Open Sound Settings");
    f.model.askMicrophone();
    EXPECT_EQ(f.system.calls.last(), "openSettings");

    f.system.mic = Mic::notDetermined;
    f.system.answerGrant = true;
    // Cleared so that the earlier denial cannot be mistaken for one that follows this grant.
    f.reports.clear();
    f.model.askMicrophone();
    EXPECT_EQ(f.reports, QStringList{"viewed:mic"});  // granted: no denial
    f.model.askAccessibility();
    EXPECT_EQ(f.reports.last(), "viewed:ax");
    EXPECT_EQ(f.system.calls.last(), "requestAX");
}

TEST(SetupPermissions, RendersEveryStageAndContinueOnlyWhenBothAreOn) {
    Fixture f;
    int next = 0, back = 0;
    SetupPermissionsScreen screen(f.model, [&] { ++next; }, [&] { ++back; });
    f.model.refresh();
    orvelle::testing::renderAndSave(screen, "onboarding-permissions-none");
    // With neither permission on, the button is disabled, and click() does nothing on a disabled
    // button.
    screen.continueButton()->click();
    EXPECT_EQ(next, 0);
    f.system.mic = Mic::authorised;
    f.model.refresh();
    orvelle::testing::renderAndSave(screen, "onboarding-permissions-microphone");
    f.system.mic = Mic::denied;
    f.model.refresh();
    orvelle::testing::renderAndSave(screen, "onboarding-permissions-switched-off");
    f.system.mic = Mic::authorised;
    f.system.trusted = true;
    f.model.refresh();
    const QImage img = orvelle::testing::renderAndSave(screen, "onboarding-permissions-both");
    // The sample lies 3 px below the button's top edge at half its width, to hit the dark fill and
    // not the label.
    const QRect c = screen.continueButton()->geometry();
    EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(img, QPointF(c.center().x(), c.top() + 3)),
                                       QColor(15, 15, 15), 4));
    screen.continueButton()->click();
    EXPECT_EQ(next, 1);
    // Sent straight to the screen, so the check does not depend on which widget has the focus.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&screen, &esc);
    EXPECT_EQ(back, 1);
}

// Allowed from the keyboard: once the permission is on, its button goes and the keyboard moves on to
// Continue, not to the page itself (a nameless stop a screen reader cannot say anything about).
TEST(SetupPermissions, AllowedByKeyboardTheKeyboardMovesOnToContinue) {
    Fixture f;
    f.system.mic = Mic::authorised;
    SetupPermissionsScreen screen(f.model, [] {}, [] {});
    screen.show();
    screen.activateWindow();
    // Qt names a focus widget only while one of the application's windows is active, so the focus
    // checks below need this first.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return screen.isActiveWindow(); }));
    f.model.refresh();
    QAbstractButton* allow = nullptr;
    // With the microphone already authorised, the Allow button still visible is the one for
    // accessibility.
    for (auto* b : screen.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->accessibleName() == "Allow") allow = b;
    ASSERT_NE(allow, nullptr);
    allow->setFocus(Qt::TabFocusReason);
    // Sent to whichever widget has the focus, not to allow directly, so the key presses the button
    // only if the focus really got there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(f.system.calls.last(), "requestAX");
    f.system.trusted = true;  // the desktop's switch turned on, as the screen's poll finds
    f.model.refresh();
    ASSERT_FALSE(allow->isVisible());
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, screen.continueButton()) << "the keyboard is on " << (focus ? focus->metaObject()->className() : "nothing");
}

// The desktop's accessibility switch, through the real session bus when the accessibility bus runs there.
TEST(SetupPermissions, LinuxAccessibilityIsTheBusSwitch) {
    auto bus = QDBusConnection::sessionBus();
    // The test session starts the accessibility bus; elsewhere there may be none.
    if (!bus.isConnected() || !orvelle::testing::waitUntil([&] {
            // Asked only once the connection is known to be up, and repeated for up to 3 s so that
            // a bus still starting is not taken for a missing one.
            return bus.interface()->isServiceRegistered("org.a11y.Bus").value();
        }, std::chrono::seconds(3)))
        GTEST_SKIP() << "no accessibility bus in this session";
    int watchRequests = 0;
    platform::AccessibilityBus accessibility(bus);
    LinuxPermissions linux(nullptr, accessibility, [&] { ++watchRequests; });
    const auto before = accessibility.enabled();
    ASSERT_TRUE(before.has_value());
    // Switching it off would disturb other tests of the session that read fields, so only the turn-on is
    // exercised.
    linux.requestAccessibility();
    EXPECT_TRUE(linux.isAccessibilityTrusted());
    EXPECT_EQ(accessibility.enabled(), std::optional(true));
    // One request must run the callback exactly once.
    EXPECT_EQ(watchRequests, 1);
    EXPECT_EQ(linux.microphoneStatus(), Mic::restricted);  // no sound server given
}

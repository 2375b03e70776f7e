/*
 * Drives the dictation controller end to end on a live test desktop, with only the audio, gateway
 * and app state faked. Each test focuses a real text field, begins a dictation and feeds the
 * transcript in through the fake gateway. The text then passes from the controller through the X11
 * desktop into the field. Typing and key events arrive asynchronously, so the tests wait for each
 * result before taking the next step.
 */
#include "dictation/X11DictationDesktop.h"

#include "core/UserDefaults.h"
#include "dictation/Dictation.h"
#include "dictation/testsupport/DictationFakes.h"
#include "input/desktop/GlobalInputMonitor.h"
#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/UserKeyboard.h"
#include "input/text/FocusedElementProbe.h"
#include "input/text/Selection.h"
#include "testing/EventLoop.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::dictation;
using namespace orvelle::dictation;
using namespace orvelle::dictation::fakes;

namespace {

// The controller over the real desktop of the test session: typing through XTest into the test window,
// reading it back through the accessibility bus.
struct DesktopRig {
    // Members are built top to bottom and destroyed in reverse. The session comes first because
    // selection, monitor and desktop parts refer into it. The controller comes last, so it goes
    // away while everything it was given still exists.
    orvelle::testing::DesktopSession s;
    input::Selection selection{s.ax, s.workspace, s.keys, *QGuiApplication::clipboard(), s.clock};
    input::FocusedElementProbe probe{selection};
    input::X11GlobalInputMonitor monitor{s.raw};
    InMemoryUserDefaults defaults;
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
    std::shared_ptr<X11DictationDesktop> desktop = std::make_shared<X11DictationDesktop>(X11DictationDesktop::Parts{
        .probe = probe,
        .keys = s.keys,
        .selection = selection,
        .accessibility = s.ax,
        .workspace = s.workspace,
        .monitor = monitor,
        .clipboard = *QGuiApplication::clipboard(),
    });
    std::unique_ptr<Dictation> controller;

    DesktopRig() {
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        // Settings go in before the controller is built, so it cannot read them unset.
        defaults.setBoolean(QStringLiteral("dictationSoundsEnabled"), false);
        controller = std::make_unique<Dictation>(Dictation::Ports{audio, gateway, desktop, app}, defaults, s.clock);
    }
    // Plays the user letting go and the service replying, in that order. It writes to the newest
    // transcriber's stream, so begin or optimiseSelection must have started one first.
    void answer(const QString& text) {
        controller->endUtterance(1.0);
        gateway->transcriber().events->yield(FinalTranscript(text, LanguageTag(QStringLiteral("en"))));
    }
};

TEST(X11DictationDesktop, ADictationIsTypedRewrittenAndUndoneInARealField) {
    DesktopRig rig;
    ASSERT_TRUE(rig.s.ready());
    ASSERT_TRUE(rig.s.focus(QStringLiteral("line")));
    // The field is emptied so that later checks compare against the dictated words alone.
    ASSERT_TRUE(rig.s.app.set(QStringLiteral("line"), QString()));

    const QString said = QStringLiteral("this are the words");
    rig.controller->begin();
    ASSERT_EQ(rig.controller->phase(), DictationPhase::listening());
    // The fake transcriber stores the config it was started with, which shows that the name of the
    // real front application reached the request.
    EXPECT_EQ(rig.gateway->transcriber().config.targetApp, rig.s.workspace.frontmost()->name);
    rig.answer(said);
    // The field and the controller are awaited separately: the words can be visible before the
    // controller has noted them as the text at the caret, which the rewrite below relies on.
    ASSERT_TRUE(rig.s.fieldHolds(QStringLiteral("line"), said));
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return rig.controller->textAtCaret() == said; }));

    // ✦ with nothing selected rewrites the dictation just typed, in place.
    ASSERT_TRUE(rig.controller->optimiseSelection());
    ASSERT_EQ(rig.controller->phase(), DictationPhase::listening());
    const QString better = QStringLiteral("these are the words");
    rig.answer(better);
    ASSERT_TRUE(rig.s.fieldHolds(QStringLiteral("line"), better));
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return rig.controller->canUndoRewrite(); }));
    // The at(0) call throws if no such event was tracked, so a missing event fails the test
    // instead of reading past the end.
    EXPECT_EQ(rig.app->eventsOf<TelemetryEvents::OptimisationCompleted>().at(0).delivered, RewriteDelivery::replaced);

    ASSERT_TRUE(rig.controller->undoRewrite());
    ASSERT_TRUE(rig.s.fieldHolds(QStringLiteral("line"), said));
    // The old words can be back in the field while the delivery is still being finished, so the
    // undo event is counted only after delivery ends.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !rig.controller->isDelivering(); }));
    EXPECT_EQ(rig.app->eventsOf<TelemetryEvents::UndoPerformed>().size(), 1u);
    EXPECT_FALSE(rig.controller->canUndoRewrite());
}

// The caret watch over the real keyboard: copying what was just typed keeps the text at the caret (✦ and
// undo still know it); a modifier alone keeps it too; another chord forgets it.
TEST(X11DictationDesktop, TheCopyChordKeepsTheTextAtTheCaret) {
    DesktopRig rig;
    ASSERT_TRUE(rig.s.ready());
    ASSERT_TRUE(rig.s.focus(QStringLiteral("line")));
    ASSERT_TRUE(rig.s.app.set(QStringLiteral("line"), QString()));
    rig.controller->begin();
    rig.answer(QStringLiteral("copy me"));
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return rig.controller->textAtCaret().has_value(); }));

    // Listeners run in the order they were added: once this one has seen a key, the caret watch has too.
    std::vector<input::RawInputEvent::Key> keys;
    const int id = rig.monitor.add([&](const input::RawInputEvent& e) {
        // Key presses marked as ours are left out, so late events from typing the dictation cannot
        // upset the counts below.
        if (e.kind == input::RawInputEvent::Kind::keyDown && !e.ours) keys.push_back(e.key);
    });
    orvelle::testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    user.chord({"Control_L"}, "c");
    // Two presses are expected, Control and then c, and the last must be recognised as the copy
    // chord.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return keys.size() == 2; }));
    EXPECT_EQ(keys.back(), input::RawInputEvent::Key::copyChord);
    EXPECT_TRUE(rig.controller->textAtCaret());

    user.chord({"Control_L", "Shift_L"}, "c");
    // Control, Shift and c add three presses to the earlier two, making five.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return keys.size() == 5; }));
    EXPECT_FALSE(rig.controller->textAtCaret());
    // The listener writes into the local vector by reference, so it is removed before that vector
    // is destroyed.
    rig.monitor.remove(id);
}

}  // namespace

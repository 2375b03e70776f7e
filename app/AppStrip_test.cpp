// The strip of the real program under the test session's X server, keyboard, Secret Service and loopback
// identity peer.
#include "app/testsupport/ManagedDisplay.h"
#include "app/testsupport/ProgramHome.h"
#include "testing/TestPaths.h"
#include "app/testsupport/XWindows.h"
#include "identity/KeychainTokenStore.h"
#include "input/testsupport/AccessibilityBus.h"
#include "input/testsupport/UserKeyboard.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "testing/EventLoop.h"
#include "testing/IdentityPeer.h"
#include "testing/LoopbackGatewayPeer.h"
#include "speech/audio/testsupport/PulseTestServer.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace orvelle::app {
namespace {

using testing::waitUntil;
using Window = testing::XWindows::Window;

struct AppStrip : ::testing::Test {
    testing::IdentityPeer peer;
    testing::ProgramHome home;
    testing::XWindows x;
    QProcess app;
    QByteArray output;
    QString scale = "1";  // the program's QT_SCALE_FACTOR, as a HiDPI desktop sets one
    const identity::AuthConfig config = [this] {
        identity::AuthConfig c = identity::AuthConfig::current();
        c.middlewareURL = peer.baseUrl();
        return c;
    }();

    void SetUp() override {
        if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"))
            GTEST_SKIP() << "needs the test session's X server, D-Bus and Secret Service (scripts/run-tests)";
        ASSERT_TRUE(x.isOpen());
        home.setSetting("orvelle.identity.url", peer.baseUrl());
        home.setSetting("orvelle.controlplane.url", "http://127.0.0.1:9");
        home.setSetting("mac.onboarding.complete", true);
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
            if (!app.waitForFinished(10000)) app.kill();
            app.waitForFinished(5000);
        }
        if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION")) return;
        platform::SecretServiceKeychainBackend(config.keychainService, std::nullopt).remove(identity::KeychainTokenStore::standardAccount);
    }

    // Signs in with a one-time code as an earlier run would have, leaving the tokens in the keychain.
    void signInBefore() { ASSERT_TRUE(testing::signInAsBefore(config)); }
    void start() {
        QProcessEnvironment environment = home.environment();
        environment.insert("QT_SCALE_FACTOR", scale);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&app, &QProcess::readyRead, [this] { output += app.readAll(); });
        app.start(QString::fromStdString(orvelle::testing::siblingProgram("orvelle")), {});
        ASSERT_TRUE(app.waitForStarted(5000));
    }
    std::optional<Window> strip() const {
        return x.find([](const Window& w) { return w.name == "Orvelle strip"; });
    }
};

// Signed in with onboarding done, the strip sits at the top of the screen; holding the shortcut (Right
// Control) starts a dictation and opens it out.
TEST_F(AppStrip, TheStripShowsForTheSessionAndOpensWhenTheShortcutIsHeld) {
    signInBefore();
    start();
    std::optional<Window> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = strip();
        return shown.has_value();
    }, std::chrono::seconds(20))) << output.constData();
    EXPECT_EQ(shown->position.y(), 0);
    EXPECT_NEAR(shown->position.x() + shown->size.width() / 2, x.screenSize().width() / 2, 2);

    testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    const qsizetype before = output.size();
    user.down("Control_R");
    // The press reaches the dictation, and the strip is shown for it.
    const auto shownForThePress = [&] {
        const QByteArray after = output.mid(before);
        const qsizetype held = after.indexOf("shortcut held — starting capture");
        return held >= 0 && after.indexOf("show — frame", held) > held;
    };
    EXPECT_TRUE(waitUntil(shownForThePress, std::chrono::seconds(10))) << output.constData();
    user.up("Control_R");
    EXPECT_TRUE(strip().has_value());
}

// The program under a window manager, on an X server of its own (made before the strip fixture opens it),
// at the scale factor of the parameter.
struct StripUnderAWindowManager : testing::ManagedDisplay, AppStrip, ::testing::WithParamInterface<const char*> {
    void SetUp() override {
        if (qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION") && !failure().isEmpty())
            GTEST_SKIP() << "no window manager to run under: " << failure().toStdString();
        AppStrip::SetUp();
    }
    bool loggedSince(qsizetype from, const char* line) const { return output.mid(from).contains(line); }
};

// A quick hand under a window manager: the pointer comes onto a control of the strip from elsewhere and
// presses a moment after arriving, in a hands-free dictation and again after one. Every press reaches its
// control the first time, and none counts as a click in another application (each would start a selection
// check there). On a scaled screen X measures the strip's click area in device pixels: all of each control
// still takes the press.
TEST_P(StripUnderAWindowManager, EveryPressOnTheStripReachesItsControlAndIsOurs) {
    using namespace std::chrono_literals;
    orvelle::testing::PulseTestServer pulse;
    ORV_REQUIRE_PULSE(pulse);
    // A steady tone: heard all along, so only a press ends an utterance.
    const auto mic = pulse.addSine("strip_mic", 48000, "device.bus=usb device.class=sound");
    ASSERT_TRUE(mic);
    testing::LoopbackGatewayPeer gateway;
    gateway.respondLikeAGateway("Hello world.");
    home.setSetting("orvelle.gateway.url", gateway.url().toString());
    home.setSetting("microphoneChosenUID", mic->uid);
    home.setSetting("dictationSoundsEnabled", false);
    signInBefore();
    scale = GetParam();
    start();
    ASSERT_TRUE(waitUntil([this] { return strip().has_value() && output.contains("hot key started"); }, 30s)) << output.constData();
    const qint64 pid = app.processId();
    testing::UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    const QPoint away(x.screenSize().width() / 2, 700);

    struct Try {
        const char* control;
        const char* taken;  // what the program logs when the control acts
        std::chrono::milliseconds after;  // from the pointer's arrival to the press
    };
    const std::vector<Try> tries{
        {"Discard", "utterance discarded by the user", 100ms},
        {"Discard", "utterance discarded by the user", 250ms},
        {"Use it", "utterance end", 400ms},
        {"Discard", "utterance discarded by the user", 150ms},  // the first press after a dictation
    };
    for (const auto& t : tries) {
        SCOPED_TRACE(std::string(t.control) + " pressed " + std::to_string(t.after.count()) + " ms after arriving");
        user.moveTo(away.x(), away.y());
        // A double tap of the shortcut: a hands-free dictation, with its controls on the strip. The one
        // before may still be finishing, and refuse it.
        const auto handsFree = [&] {
            const qsizetype begun = output.size();
            user.tap("Control_R");
            user.tap("Control_R");
            return waitUntil([&] { return loggedSince(begun, "utterance locked hands-free"); }, 5s);
        };
        ASSERT_TRUE(waitUntil(handsFree, 60s)) << output.constData();
        std::optional<QPoint> control;
        ASSERT_TRUE(waitUntil([&] { return (control = orvelle::testing::accessibleCentre(pid, t.control)).has_value(); }, 30s))
            << output.constData();
        const qsizetype before = output.size();
        // The toolkit's accessibility bridge gives places in logical pixels; the pointer moves in the screen's.
        control = (QPointF(*control) * scale.toDouble()).toPoint();
        user.moveTo(control->x(), control->y());
        user.sync();
        // The pointer has only just arrived: this wait is the longest it rests before the press.
        std::this_thread::sleep_for(t.after);
        user.press(1);
        user.sync();
        // As long as a finger holds a click: the strip may open out under it meanwhile.
        std::this_thread::sleep_for(80ms);
        user.release(1);
        user.sync();
        EXPECT_TRUE(waitUntil([&] { return loggedSince(before, t.taken); }, 30s)) << output.mid(before).constData();
        user.moveTo(away.x(), away.y());
        // Back at rest before the next try.
        ASSERT_TRUE(waitUntil([&] { return !orvelle::testing::accessibleCentre(pid, "Discard").has_value(); }, 60s))
            << output.mid(before).constData();
        EXPECT_FALSE(loggedSince(before, "selection check")) << output.mid(before).constData();
    }
    EXPECT_FALSE(output.contains("selection check")) << output.constData();
}

INSTANTIATE_TEST_SUITE_P(AtScale, StripUnderAWindowManager, ::testing::Values("1", "2"),
                         [](const ::testing::TestParamInfo<const char*>& scale) { return std::string("x") + scale.param; });

}  // namespace
}  // namespace orvelle::app

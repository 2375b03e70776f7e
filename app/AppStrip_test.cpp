// The strip of the real program under the test session's X server, keyboard, Secret Service and loopback
// identity peer.
#include "app/testsupport/ProgramHome.h"
#include "testing/TestPaths.h"
#include "app/testsupport/XWindows.h"
#include "identity/KeychainTokenStore.h"
#include "input/testsupport/UserKeyboard.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "testing/EventLoop.h"
#include "testing/IdentityPeer.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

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
        app.setProcessEnvironment(home.environment());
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

}  // namespace
}  // namespace orvelle::app

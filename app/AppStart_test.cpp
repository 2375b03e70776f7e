// The real program under the test session's X server, D-Bus, Secret Service and loopback identity peer.
#include "identity/KeychainTokenStore.h"
#include "testing/TestPaths.h"
#include "input/testsupport/AccessibilityBus.h"
#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/UserKeyboard.h"
#include "input/shortcut/DictationShortcut.h"
#include "platform/FolderKeyFile.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "settings/LanguagesSheet.h"
#include "speech/audio/testsupport/PulseTestServer.h"
#include "storage/HistoryServices.h"
#include "storage/HistorySyncCoordinator.h"
#include "storage/SyncFolderKeys.h"
#include "testing/ChildTest.h"
#include "testing/HostileFiles.h"
#include "testing/LoopbackGatewayPeer.h"
#include "testing/EventLoop.h"
#include "testing/FileMode.h"
#include "testing/HangingFolder.h"
#include "testing/IdentityPeer.h"
#include "app/testsupport/PrivateSession.h"
#include "app/testsupport/ProgramHome.h"
#include "app/testsupport/StatusNotifierWatcher.h"
#include "app/testsupport/XWindows.h"
#include "ui/testsupport/Screens.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <functional>
#include <optional>

using namespace orvelle;
using namespace orvelle::app;
using orvelle::testing::IdentityPeer;
using orvelle::testing::DesktopSession;
using orvelle::testing::LoopbackGatewayPeer;
using orvelle::testing::PulseTestServer;
using orvelle::testing::StatusNotifierWatcher;
using orvelle::testing::UserKeyboard;
using orvelle::testing::synthesiseSpeech;
using orvelle::testing::waitUntil;
using orvelle::testing::accessibleCentre;
using orvelle::testing::accessibleFocused;
using orvelle::testing::accessibleText;
using orvelle::testing::pressAccessibleButton;

namespace {

bool inTestSession() { return qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"); }

// The processes still running the program with this test's runtime folder.
int leftoverProcesses(const QString& runtimeDir) {
    int n = 0;
    const QByteArray marker = "XDG_RUNTIME_DIR=" + runtimeDir.toUtf8();
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric) continue;
        QFile environ("/proc/" + pid + "/environ");
        if (!environ.open(QIODevice::ReadOnly)) continue;
        if (environ.readAll().split('\0').contains(marker)) ++n;
    }
    return n;
}

enum class Match { whole, contains };
// Whether the program shows an element of that name, as a screen reader finds it.
bool showsElement(qint64 pid, const QString& name, Match match = Match::whole) {
    // A whole name is looked for by name first: reading every element's role and place is slow.
    if (match == Match::whole) return orvelle::testing::actOnAccessible(pid, name, [](AtspiAccessible*) { return true; });
    const auto elements = orvelle::testing::showingElements(pid);
    return std::any_of(elements.begin(), elements.end(), [&](const orvelle::testing::AccessibleElement& e) {
        return match == Match::whole ? e.name == name : e.name.contains(name);
    });
}
// Every showing element's name, for a failure's message.
QString names(qint64 pid) {
    QStringList all;
    for (const auto& e : orvelle::testing::showingElements(pid)) all << e.name;
    return all.join(" | ");
}

// Deletes the dictation History shows, as a screen reader user does: the row's Delete pressed, then the
// confirmation's.
bool deleteShownDictation(qint64 pid) {
    using namespace std::chrono_literals;
    QString remove;
    if (!waitUntil([&] {
            for (const auto& e : orvelle::testing::showingElements(pid))
                if (e.role == "push button" && e.name.startsWith("Delete this dictation from ")) remove = e.name;
            return !remove.isEmpty();
        }, 30s))
        return false;
    return pressAccessibleButton(pid, remove) && waitUntil([&] { return showsElement(pid, "Delete this dictation?"); }, 30s) &&
           pressAccessibleButton(pid, "Delete");
}

// Types plain text as a user on a US keyboard would.
void typeText(UserKeyboard& keys, const QString& text) {
    for (const QChar c : text) {
        if (c == u'@') {
            keys.down("Shift_L");
            keys.tap("2");
            keys.up("Shift_L");
        } else if (c == u'.') {
            keys.tap("period");
        } else {
            keys.tap(QString(c).toLatin1().constData());
        }
    }
}

// The `utterance`th utterance's speech, spoken into the microphone's pipe once the capture the program
// printed to `output` runs; true once the gateway has heard most of the clip (16 kHz, 16-bit) or the
// program ended the utterance itself when the sound stopped after speech.
bool speak(const QByteArray& output, const LoopbackGatewayPeer& gateway, const QString& fifo, const QByteArray& speech,
           int utterance) {
    using namespace std::chrono_literals;
    // Samples written before the recording stream is connected would be lost.
    if (!waitUntil([&] { return output.count("capture negotiated bus format") >= utterance; }, 30s)) return false;
    QFile pipe(fifo);
    if (!pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    std::atomic<bool> written = false;
    // A microphone delivers its samples as they are spoken: 20 ms at a time, at their own pace.
    std::thread writer([&] {
        const qsizetype step = 2 * 22050 / 50;
        auto next = std::chrono::steady_clock::now();
        for (qsizetype at = 0; at < speech.size(); at += step) {
            pipe.write(speech.mid(at, step));
            next += 20ms;
            std::this_thread::sleep_until(next);
        }
        written = true;
    });
    const qint64 clipBytes = qint64(double(speech.size() / 2) / 22050 * 32000);
    const auto heard = [&] {
        qint64 n = 0;
        bool counting = false;
        int starts = 0;
        for (const auto& m : gateway.messages()) {
            if (!m.binary && m.json().value("type").toString() == "start") counting = ++starts == utterance;
            else if (m.binary && counting) n += m.bytes.size();
        }
        return n;
    };
    const bool spoken = waitUntil([&] {
        return written.load() && (heard() >= clipBytes * 3 / 4 || output.count("utterance end") >= utterance);
    }, 30s);
    writer.join();
    return spoken;
}

struct AppStart : ::testing::Test {
    IdentityPeer peer;
    orvelle::testing::ProgramHome home;
    StatusNotifierWatcher watcher;
    orvelle::testing::XWindows x;
    QProcess app;
    QByteArray output;
    bool outputConnected = false;
    const identity::AuthConfig config = [this] {
        identity::AuthConfig c = identity::AuthConfig::current();
        c.middlewareURL = peer.baseUrl();
        return c;
    }();

    void SetUp() override {
        if (!inTestSession()) GTEST_SKIP() << "needs the test session's X server, D-Bus and Secret Service (scripts/run-tests)";
        ASSERT_TRUE(x.isOpen());
        // Development overrides, as the README documents them.
        home.setSetting("orvelle.identity.url", peer.baseUrl());
        home.setSetting("orvelle.controlplane.url", "http://127.0.0.1:9");
        auto bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.registerObject("/StatusNotifierWatcher", &watcher,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(bus.registerService("org.kde.StatusNotifierWatcher"));
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        // A child signs one computer in on that computer's own bus: what it stored there stays.
        if (!inTestSession() || orvelle::testing::isChildTest()) return;
        auto bus = QDBusConnection::sessionBus();
        bus.unregisterService("org.kde.StatusNotifierWatcher");
        bus.unregisterObject("/StatusNotifierWatcher");
        platform::SecretServiceKeychainBackend(config.keychainService, std::nullopt).remove(identity::KeychainTokenStore::standardAccount);
    }

    QProcessEnvironment environment() const { return home.environment(); }
    void start() {
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::MergedChannels);
        if (!outputConnected) QObject::connect(&app, &QProcess::readyRead, [this] { output += app.readAll(); });
        outputConnected = true;
        app.start(QString::fromStdString(orvelle::testing::siblingProgram("orvelle")), {});
        ASSERT_TRUE(app.waitForStarted(5000));
    }
    bool logged(const char* line) const { return output.contains(line); }
    QString windows() const {
        QStringList all;
        for (const auto& w : x.viewable())
            all << QString("%1 %2x%3+%4+%5").arg(w.name).arg(w.size.width()).arg(w.size.height()).arg(w.position.x()).arg(w.position.y());
        return all.join("; ");
    }
    using Window = orvelle::testing::XWindows::Window;
    // The window's picture once it is drawn and still (a window just mapped is blank, a splash spins).
    QImage painted(const Window& window) const {
        QImage image, previous;
        waitUntil([&] {
            previous = image;
            image = x.grab(window);
            if (image != previous) return false;
            const QRgb first = image.pixel(0, 0);
            for (int y = 0; y < image.height(); y += 4)
                for (int i = 0; i < image.width(); i += 4)
                    if (image.pixel(i, y) != first) return true;
            return false;
        });
        return image;
    }
    std::optional<Window> mainWindow() const {
        return x.find([](const Window& w) { return w.name == "Orvelle" && w.size.width() > 300; });
    }
    void quitCleanly() {
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        ASSERT_TRUE(waitUntil([this] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(10)))
            << output.constData();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << output.constData();
        EXPECT_TRUE(waitUntil([this] { return leftoverProcesses(home.runtimeDir()) == 0; }, std::chrono::seconds(5)));
    }
    // Opens the profile through a link, as the desktop does, and says whether it comes to show `text` as a
    // screen reader finds it.
    bool profileShows(const QString& text) {
        QProcess link;
        link.setProcessEnvironment(environment());
        link.start(QString::fromStdString(orvelle::testing::siblingProgram("orvelle")), {"orvelle://open/permissions"});
        if (!waitUntil([&] { return link.state() == QProcess::NotRunning; }, std::chrono::seconds(30))) return false;
        return waitUntil([&] { return showsElement(app.processId(), text, Match::contains); }, std::chrono::seconds(30));
    }
    // Signs in with a one-time code as an earlier run would have, leaving the tokens in the keychain.
    void signInBefore() { ASSERT_TRUE(orvelle::testing::signInAsBefore(config)); }
};

// One test, so that no two launches compete for the tray host's bus name, the keychain item or the socket.
TEST_F(AppStart, SignInWindowTrayLinksDashboardAndPanelWithCleanQuits) {
    start();
    ASSERT_TRUE(waitUntil([this] { return mainWindow().has_value(); }))
        << output.constData() << windows().toStdString();
    EXPECT_TRUE(waitUntil([this] { return !watcher.items_.isEmpty(); })) << "no tray item registered";
    // The window is centred on the screen.
    const auto window = *mainWindow();
    const QSize screen = x.screenSize();
    EXPECT_NEAR(window.position.x() + window.size.width() / 2, screen.width() / 2, 2);
    EXPECT_NEAR(window.position.y() + window.size.height() / 2, screen.height() / 2, 2);
    orvelle::testing::saveScreen(painted(window), "app-sign-in");

    // A second launch hands its link to the running one and leaves.
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QString::fromStdString(orvelle::testing::siblingProgram("orvelle")), {"orvelle://open/permissions"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([this] { return logged("opened from an email link — permissions"); })) << output.constData();

    quitCleanly();

    // The next launch, after a sign-in that left its session in the keychain: onboarding, since it was
    // never completed.
    output.clear();
    watcher.items_.clear();
    signInBefore();
    start();
    ASSERT_TRUE(waitUntil([this] { return logged("onboarding shown") && mainWindow().has_value(); }))
        << output.constData() << windows().toStdString();
    EXPECT_EQ(mainWindow()->size, QSize(1000, 660));
    orvelle::testing::saveScreen(painted(*mainWindow()), "app-onboarding");
    quitCleanly();

    // Once onboarding is complete: the dashboard and the panel.
    home.setSetting("mac.onboarding.complete", true);
    output.clear();
    watcher.items_.clear();
    start();
    ASSERT_TRUE(waitUntil([this] { return mainWindow().has_value() && mainWindow()->size.width() >= 1140; }))
        << output.constData() << windows().toStdString();
    ASSERT_TRUE(waitUntil([this] { return !watcher.items_.isEmpty(); }));
    const QImage dashboard = painted(*mainWindow());
    orvelle::testing::saveScreen(dashboard, "app-dashboard");

    // Closed, the program stays in the tray; a link brings the same dashboard back, drawn afresh.
    x.close(*mainWindow());
    ASSERT_TRUE(waitUntil([this] { return !mainWindow().has_value(); }));
    orvelle::testing::spinFor(std::chrono::milliseconds(300));
    ASSERT_EQ(app.state(), QProcess::Running);
    QProcess again;
    again.setProcessEnvironment(environment());
    again.start(QString::fromStdString(orvelle::testing::siblingProgram("orvelle")), {"orvelle://open/permissions"});
    ASSERT_TRUE(again.waitForFinished(10000));
    ASSERT_TRUE(waitUntil([this] { return mainWindow().has_value() && mainWindow()->size.width() >= 1140; }))
        << output.constData();
    const QImage reopened = painted(*mainWindow());
    EXPECT_EQ(reopened.size(), dashboard.size());
    EXPECT_NE(reopened.pixel(reopened.width() / 2, reopened.height() / 2), reopened.pixel(0, 0));
    // The link names the permissions: the dashboard shows them, in the Profile.
    const qint64 pid = app.processId();
    EXPECT_TRUE(waitUntil([&] { return accessibleCentre(pid, "Sign Out").has_value(); }, std::chrono::seconds(30)))
        << "the link did not open the Profile's permissions";

    // A click on the tray item opens the panel as a card.
    const QString item = watcher.items_.first();
    const QString service = item.contains('/') ? item.section('/', 0, 0) : item;
    std::optional<Window> panel;
    const auto openPanel = [&] {
        auto call = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
        call << 400 << 10;
        QDBusConnection::sessionBus().asyncCall(call);
        return waitUntil([&] {
            panel = x.find([](const Window& w) { return w.size.width() == 340 && w.size.height() > 200; });
            return panel.has_value();
        });
    };
    ASSERT_TRUE(openPanel()) << output.constData();
    orvelle::testing::saveScreen(painted(*panel), "app-tray-panel");

    // The panel's commands, clicked where the panel shows them (found on the accessibility bus). This
    // build has no key to check for updates with, so nothing offers a check.
    const auto clickInPanel = [&](const char* name) {
        std::optional<QPoint> at;
        if (!waitUntil([&] { return (at = accessibleCentre(pid, name)).has_value(); }, std::chrono::seconds(30))) return false;
        x.click(*at);
        return true;
    };
    EXPECT_FALSE(accessibleCentre(pid, "Check for updates").has_value());
    for (const char* command : {"Open Orvelle", "Settings", "View All"}) {
        SCOPED_TRACE(command);
        x.close(*mainWindow());
        ASSERT_TRUE(waitUntil([this] { return !mainWindow().has_value(); }));
        if (!x.find([](const Window& w) { return w.size.width() == 340 && w.size.height() > 200; })) {
            ASSERT_TRUE(openPanel());
        }
        ASSERT_TRUE(clickInPanel(command)) << output.constData();
        EXPECT_TRUE(waitUntil([this] { return mainWindow().has_value(); })) << "the main window did not open";
        EXPECT_TRUE(waitUntil([&] { return !x.find([](const Window& w) { return w.size.width() == 340 && w.size.height() > 200; }); }))
            << "the panel stayed open";
    }
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(clickInPanel("Quit"));
    ASSERT_TRUE(waitUntil([this] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(10))) << output.constData();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << output.constData();
}

// The whole road of one dictation through the real program: a signed-in user holds Right Control over
// another application's field and speaks into the microphone; the gateway's text lands in that field,
// and the dictation is kept in the user's history. The gateway hears English from a user who already
// speaks five other languages: the strip offers to add it, and its "Add" brings the closed main window
// up on the profile with the picker open.
TEST_F(AppStart, DictatesIntoAnotherApplicationAndKeepsItInHistory) {
    using namespace std::chrono_literals;
    PulseTestServer pulse;
    ORV_REQUIRE_PULSE(pulse);
    const QByteArray speech = synthesiseSpeech("Hello world.");
    ASSERT_GT(speech.size(), 22050);
    QTemporaryDir fifoDir;
    const QString fifo = fifoDir.filePath("mic.fifo");
    const auto mic = pulse.addPipe("e2e_mic", fifo, 22050, "device.bus=usb device.class=sound");
    ASSERT_TRUE(mic);

    LoopbackGatewayPeer gateway;
    // Four words or more: the program offers the language of a text no shorter.
    gateway.respondLikeAGateway("Hello world. Nice to meet you.");
    home.setSetting("orvelle.gateway.url", gateway.url().toString());
    const QStringList picked{"fr", "de", "es", "it", "pt"};
    home.setSetting("languages.prototype.spoken", picked);
    home.setSetting("languages.prototype.asked", true);
    home.setSetting("mac.onboarding.complete", true);
    home.setSetting("microphoneChosenUID", mic->uid);
    home.setSetting("dictationSoundsEnabled", false);
    // Signing in as the user does: e-mail, then the one-time code the identity service sent.
    start();
    UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    const qint64 pid = app.processId();
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(pid, "Continue with email"); }, 30s)) << output.constData();
    std::optional<QPoint> field;
    ASSERT_TRUE(waitUntil([&] { return (field = accessibleCentre(pid, "Email address")).has_value(); }, 30s));
    // Keys go where the focus is once the click has been handled, so typing waits for it.
    ASSERT_TRUE(waitUntil([&] {
        if (!accessibleFocused(pid, "Email address")) x.click(*field);
        return accessibleFocused(pid, "Email address");
    }, 30s));
    typeText(user, "ada@example.com");
    ASSERT_TRUE(waitUntil([&] { return accessibleText(pid, "Email address") == "ada@example.com"; }, 30s))
        << accessibleText(pid, "Email address").toStdString();
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(pid, "Send me a code"); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return (field = accessibleCentre(pid, "Verification code field")).has_value(); }, 30s))
        << output.constData();
    ASSERT_TRUE(waitUntil([&] {
        if (!accessibleFocused(pid, "Verification code field")) x.click(*field);
        return accessibleFocused(pid, "Verification code field");
    }, 30s));
    typeText(user, "123456");
    ASSERT_TRUE(waitUntil([this] { return mainWindow().has_value() && mainWindow()->size.width() >= 1140; }, 30s))
        << output.constData() << windows().toStdString();
    ASSERT_TRUE(waitUntil([this] { return logged("hot key started"); }, 30s)) << output.constData();
    // Home and History are read once before the dictation, and kept while hidden.
    ASSERT_TRUE(waitUntil([&] { return showsElement(pid, "Nothing dictated on this computer yet."); }, 30s))
        << names(pid).toStdString();
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(pid, "History"); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return showsElement(pid, "Nothing dictated yet"); }, 30s)) << names(pid).toStdString();
    // Closed on History, so that only the strip's request can bring it back, and on the profile.
    x.close(*mainWindow());
    ASSERT_TRUE(waitUntil([this] { return !mainWindow().has_value(); }, 30s));

    DesktopSession desktop;
    ASSERT_TRUE(desktop.ready());
    ASSERT_TRUE(desktop.focus("line"));

    // The microphone speaks while the key is held.
    user.down("Control_R");
    const auto spoken = speak(output, gateway, fifo, speech, 1);
    user.up("Control_R");
    ASSERT_TRUE(spoken) << output.constData();

    // The text reaches the field, as the accessibility bus reads it.
    const auto landed = [&] {
        const auto field = desktop.ax.focusedElement(desktop.app.pid());
        if (!field) return false;
        const auto value = (*field)->value();
        return value && value->contains("Hello world.");
    };
    ASSERT_TRUE(waitUntil(landed, 30s)) << output.constData() << desktop.app.text("line").value_or("?").toStdString();
    // The gateway was told the user's languages, so the English it heard is one they have not picked.
    const auto frames = gateway.textFrames();
    const auto started =
        std::find_if(frames.begin(), frames.end(), [](const QJsonObject& f) { return f["type"].toString() == "start"; });
    ASSERT_NE(started, frames.end());
    EXPECT_EQ((*started)["languages"].toVariant().toStringList(), picked);

    // The strip offers to add the language; its "Add" opens the picker over the profile.
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(pid, "Add to your languages"); }, 30s))
        << names(pid).toStdString() << output.constData();
    ASSERT_TRUE(waitUntil([this] { return mainWindow().has_value(); }, 30s)) << windows().toStdString();
    // The sheet's subtitle (its title is also the profile's heading), the language it was opened for,
    // and the profile under it.
    const QString& sheet = settings::LanguagesSheet::spokenTexts.subtitle;
    EXPECT_TRUE(waitUntil([&] {
        return showsElement(pid, sheet) && showsElement(pid, "To add English, remove one of these first.") &&
               showsElement(pid, "Sign Out");
    }, 30s)) << names(pid).toStdString();
    orvelle::testing::saveScreen(painted(*mainWindow()), "app-picker-from-strip");
    ASSERT_TRUE(pressAccessibleButton(pid, "Close"));
    EXPECT_TRUE(waitUntil([&] { return !showsElement(pid, sheet); }, 30s)) << names(pid).toStdString();

    // The dictation is in the user's history, sealed with the key the program keeps in the keychain.
    const auto store = storage::makeHistoryStore(
        "user-1", QDir(home.filePath("data")).filePath("com.tarnwick.orvelle.macosapp"), storage::applicationSecureStore());
    ASSERT_TRUE(store);
    ASSERT_TRUE(waitUntil([&] {
        const auto records = store->records();
        return records && std::any_of(records->begin(), records->end(),
                                      [](const storage::HistoryRecord& r) { return r.response.contains("Hello world"); });
    }, 30s)) << output.constData();

    // Shown again, Home's card and History read the dictation without a refresh, as a screen reader finds them.
    ASSERT_TRUE(pressAccessibleButton(pid, "Home"));
    EXPECT_TRUE(waitUntil([&] { return showsElement(pid, "Hello world.", Match::contains); }, 30s)) << names(pid).toStdString();
    EXPECT_FALSE(showsElement(pid, "Nothing dictated on this computer yet."));
    if (const auto window = mainWindow()) orvelle::testing::saveScreen(painted(*window), "app-home-after-dictation");
    ASSERT_TRUE(pressAccessibleButton(pid, "History"));
    EXPECT_TRUE(waitUntil([&] { return showsElement(pid, "Hello world.", Match::contains); }, 30s)) << names(pid).toStdString();
    EXPECT_FALSE(showsElement(pid, "Nothing dictated yet"));
    if (const auto window = mainWindow()) orvelle::testing::saveScreen(painted(*window), "app-history-after-dictation");

    // Hands-free, ended by a press on the keyboard that is still held when the text comes and is typed:
    // the text lands after the first one exactly, with no Ctrl in its keys.
    // A click on the window first: the program's own window took the focus later than it last had it.
    const QString first = QStringLiteral("Hello world. Nice to meet you.");
    ASSERT_EQ(desktop.app.text("line"), first);
    const auto line = desktop.app.frame("line");
    ASSERT_TRUE(line);
    x.click(line->center());
    ASSERT_TRUE(desktop.focus("line"));
    UserKeyboard keyboard(UserKeyboard::Device::keyboard);
    ASSERT_TRUE(keyboard.isOpen());
    keyboard.tap("Control_R");
    keyboard.down("Control_R");
    ASSERT_TRUE(waitUntil([this] { return logged("shortcut pressed twice — hands-free"); }, 30s)) << output.constData();
    keyboard.up("Control_R");
    ASSERT_TRUE(speak(output, gateway, fifo, speech, 2)) << output.constData();
    keyboard.down("Control_R");
    EXPECT_TRUE(waitUntil([&] { return desktop.app.text("line") == first + first; }, 30s))
        << desktop.app.text("line").value_or("?").toStdString() << output.constData();
    keyboard.up("Control_R");
    EXPECT_FALSE(logged("copied to the clipboard")) << output.constData();

    // The settings, which hold the user's address and id, and the history folder are the user's alone.
    EXPECT_EQ(orvelle::testing::permissionBits(home.filePath("config/Orvelle/Orvelle.conf")), 0600u);
    EXPECT_EQ(orvelle::testing::permissionBits(home.filePath("data/com.tarnwick.orvelle.macosapp")), 0700u);

    // Signing out from the profile screen, opened by a link: the session ends and its tokens go.
    QProcess link;
    link.setProcessEnvironment(environment());
    link.setProcessChannelMode(QProcess::MergedChannels);
    link.start(QString::fromStdString(orvelle::testing::siblingProgram("orvelle")), {"orvelle://open/permissions"});
    ASSERT_TRUE(waitUntil([&] { return link.state() == QProcess::NotRunning; }, 30s)) << link.readAll().constData();
    ASSERT_TRUE(waitUntil([this] { return logged("opened from an email link — permissions"); }, 30s)) << output.constData();
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(app.processId(), "Sign Out"); }, 30s)) << output.constData();
    ASSERT_TRUE(waitUntil([this] { return logged("strip withdrawn"); }, 30s)) << output.constData();
    EXPECT_TRUE(waitUntil([&] {
        return !platform::SecretServiceKeychainBackend(config.keychainService, std::nullopt)
                    .copy(identity::KeychainTokenStore::standardAccount)
                    .data;
    }, 30s));
    EXPECT_TRUE(waitUntil([this] { return mainWindow().has_value() && mainWindow()->size.width() < 1140; }, 30s))
        << windows().toStdString();

    quitCleanly();
}

// A screen reader user deletes a dictation in History: the row's Delete pressed and the confirmation's Delete
// pressed through the bus, the program reads the toast out, as a notification holding its text.
TEST_F(AppStart, HistorysDeletionToastIsReadOut) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(orvelle::testing::signInAsBefore(config));
    home.setSetting("mac.onboarding.complete", true);
    const auto store = storage::makeHistoryStore(
        "user-1", QDir(home.filePath("data")).filePath("com.tarnwick.orvelle.macosapp"), storage::applicationSecureStore());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->save(storage::HistoryRecord(QUuid::createUuid(), "user-1",
                                                   storage::fromUnixSeconds(double(QDateTime::currentSecsSinceEpoch() - 60)),
                                                   QStringLiteral("Notes"), QStringLiteral("walk me"),
                                                   storage::HistoryRecord::Kind::dictation, std::nullopt, std::nullopt,
                                                   LanguageTag(QStringLiteral("en")))));
    start();
    const qint64 pid = app.processId();
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(pid, "History"); }, 30s)) << output.constData();
    ASSERT_TRUE(deleteShownDictation(pid)) << names(pid).toStdString();
    // Read out while it shows (three seconds): a notification, the toast's text in the label inside it.
    const auto readOut = [&] {
        const auto all = orvelle::testing::showingElements(pid);
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            if (all[i].role == "notification" && all[i + 1].role == "label" && all[i + 1].name == "Dictation deleted") return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(readOut, 10s)) << names(pid).toStdString();
    quitCleanly();
}

// Another process holds the sync folder's lock (as another computer does during its own fetch) for as
// long as it likes: the program's fetch waits for it aside, the window comes up all the same, and
// SIGTERM and SIGINT each end the program cleanly within a few seconds. A journal that is a pipe is
// refused at once.
TEST_F(AppStart, EndsWithinSecondsWhileTheSyncFolderIsHeld) {
    using namespace std::chrono_literals;
    QTemporaryDir folder;
    // A folder set up before, on this computer: its key in the keychain and sealed in the folder.
    const QByteArray key(32, '\x42');
    const auto sealed = platform::cloud::FolderKeyFile::seal(key, "a passphrase", platform::cloud::PassphrasePolicy{}.forNewKeys);
    ASSERT_TRUE(sealed && sealed->writeNew(folder.path()));
    const storage::SecureStore keychain = storage::applicationSecureStore();
    ASSERT_TRUE(keychain.write(key, storage::SyncFolderKeys::keychainName(folder.path())).isStored());
    const auto forget = qScopeGuard([&] { keychain.remove(storage::SyncFolderKeys::keychainName(folder.path())); });
    home.setSetting("mac.onboarding.complete", true);
    home.setSetting(storage::HistorySyncCoordinator::folderKey(), folder.path());
    signInBefore();
    QProcess holder;
    holder.start("flock", {QDir(folder.path()).filePath(".lock"), "cat"});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return orvelle::testing::listsFlock(holder.processId(), false); }));

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        output.clear();
        start();
        ASSERT_TRUE(waitUntil([&] { return orvelle::testing::listsFlock(app.processId(), true); }, 30s))
            << "no fetch waits for the folder\n" << output.constData();
        ASSERT_TRUE(waitUntil([this] { return mainWindow().has_value(); }, 30s)) << output.constData() << windows().toStdString();
        QElapsedTimer quitting;
        quitting.start();
        ::kill(static_cast<pid_t>(app.processId()), signal);
        ASSERT_TRUE(waitUntil([this] { return app.state() == QProcess::NotRunning; }, 20s)) << output.constData();
        EXPECT_LT(quitting.elapsed(), 5000) << output.constData();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << output.constData();
    }
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished());

    // A journal that is a pipe nobody writes to: refused at once and said, never waited on.
    ASSERT_TRUE(orvelle::testing::makeHostileFile(QDir(folder.path()).filePath("journal"), orvelle::testing::HostileFile::Kind::fifo));
    output.clear();
    start();
    ASSERT_TRUE(waitUntil([this] { return logged("cloud journal could not be read — refused "); }, 30s)) << output.constData();
    EXPECT_TRUE(logged("not a regular file")) << output.constData();
    // The profile says so, as a screen reader finds it.
    EXPECT_TRUE(profileShows("Paused: the sync folder cannot be read")) << names(app.processId()).toStdString();
    quitCleanly();
    EXPECT_FALSE(QFileInfo(QDir(folder.path()).filePath("journal")).isFile()) << "still the pipe it was";
}

// The chosen folder sits on a mount that hangs (a network share whose server went away): the window comes
// up and answers, the profile says the folder is out of reach, and the chooser opens for another. SIGTERM ends the program's own work within
// seconds: the window goes and the link socket is let go, so the program can be started again. A read
// caught in such a mount keeps the process itself in the kernel until the mount answers; then it ends.
TEST_F(AppStart, AFolderOnAMountThatHangsHoldsNeitherTheWindowNorQuitting) {
    using namespace std::chrono_literals;
    orvelle::testing::HangingFolder hung(60s);
    if (hung.failure()) GTEST_SKIP() << hung.failure()->toStdString();
    home.setSetting("mac.onboarding.complete", true);
    home.setSetting(storage::HistorySyncCoordinator::folderKey(), hung.path());
    signInBefore();
    start();
    ASSERT_TRUE(waitUntil([this] { return mainWindow().has_value(); }, 30s)) << output.constData() << windows().toStdString();
    ASSERT_TRUE(waitUntil([&] { return hung.heldCalls() >= 1; }, 30s)) << "the folder was never looked at";
    EXPECT_TRUE(profileShows("Paused: the sync folder cannot be reached from this device.")) << names(app.processId()).toStdString();
    // The user goes for another folder: the chooser opens, and the window goes on answering.
    ASSERT_TRUE(pressAccessibleButton(app.processId(), "Sync folder: " + hung.path() + ". Change")) << names(app.processId()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return x.find([](const Window& w) { return w.name == "Choose a Sync Folder"; }).has_value(); }, 30s))
        << windows().toStdString();
    EXPECT_TRUE(profileShows("Paused: the sync folder cannot be reached from this device."));

    const QString socket = QDir(home.runtimeDir()).filePath("orvelle-url.socket");
    ASSERT_TRUE(QFileInfo::exists(socket));
    // The program's own thread, as the kernel lists it: "Z" once it has ended.
    const QString mainThread = QStringLiteral("/proc/%1/task/%1/stat").arg(app.processId());
    const auto ended = [&] {
        QFile stat(mainThread);
        if (!stat.open(QIODevice::ReadOnly)) return app.state() == QProcess::NotRunning;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    };
    QElapsedTimer quitting;
    quitting.start();
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return !mainWindow().has_value() && !QFileInfo::exists(socket) && ended(); }, 20s))
        << output.constData();
    EXPECT_LT(quitting.elapsed(), 5000) << output.constData();
    EXPECT_TRUE(logged("quitting while the sync folder still does not answer")) << output.constData();
    hung.release();
    ASSERT_TRUE(waitUntil([this] { return app.state() == QProcess::NotRunning; }, 20s)) << output.constData();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << output.constData();
}

// One of the user's computers: a profile, a desktop session of its own (its bus and keyring), a
// microphone, a gateway, and the program running there.
struct Computer {
    orvelle::testing::ProgramHome home;
    orvelle::testing::PrivateSession session;
    LoopbackGatewayPeer gateway;
    QProcess app;
    QByteArray output;

    Computer() {
        app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&app, &QProcess::readyRead, [this] { output += app.readAll(); });
    }
    ~Computer() {
        if (app.state() == QProcess::NotRunning) return;
        app.kill();
        app.waitForFinished(5000);
    }
    bool start() {
        app.setProcessEnvironment(session.environment(home.environment()));
        app.start(QString::fromStdString(orvelle::testing::siblingProgram("orvelle")), {});
        return app.waitForStarted(5000);
    }
    qint64 pid() const { return app.processId(); }
    QString fifo() const { return home.filePath("mic.fifo"); }
    bool shows(const QString& text) const { return showsElement(pid(), text); }
};

// Whether History, opened afresh as a user does after dictating (it reads the store as it opens), shows
// `text`.
bool historyShows(const Computer& c, const QString& text) {
    return pressAccessibleButton(c.pid(), "Home") && pressAccessibleButton(c.pid(), "History") &&
           waitUntil([&] { return c.shows(text); }, std::chrono::seconds(3));
}

// The sync folder is chosen on the profile: its line opens the folder dialog, which takes the folder's
// path in its name field.
bool chooseSyncFolder(qint64 pid, const QString& folder) {
    using namespace std::chrono_literals;
    if (!waitUntil([&] { return pressAccessibleButton(pid, "Profile"); }, 30s)) return false;
    if (!waitUntil([&] { return pressAccessibleButton(pid, "Sync folder: none chosen. Choose"); }, 30s)) return false;
    if (!waitUntil([&] { return orvelle::testing::setAccessibleText(pid, "Directory:", folder); }, 30s)) return false;
    return waitUntil([&] { return pressAccessibleButton(pid, "Choose"); }, 30s);
}

// Two computers of one user, each with its own keyring, share their history through one folder. The first
// sets the folder's passphrase and dictates; the second, given the same folder, is asked for the
// passphrase, refuses a wrong one without writing anything, opens with the right one and shows the first
// one's dictation. What the second deletes goes from the first. The folder moved away pauses the second,
// which keeps what is dictated meanwhile and hands it on once the folder is back. Both end within seconds.
TEST_F(AppStart, TwoComputersWithTheirOwnKeyringsShareHistoryThroughOneFolder) {
    using namespace std::chrono_literals;
    if (orvelle::testing::isChildTest()) {
        // A computer's earlier sign-in, run on that computer's bus: the tokens go to its own keyring.
        identity::AuthConfig on = config;
        on.middlewareURL = qEnvironmentVariable("ORVELLE_TEST_IDENTITY_URL");
        ASSERT_TRUE(orvelle::testing::signInAsBefore(on));
        return;
    }
    PulseTestServer pulse;
    ORV_REQUIRE_PULSE(pulse);
    const QByteArray speech = synthesiseSpeech("Hello world.");
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.filePath("sync"), away = scratch.filePath("sync away");
    const QString journal = QDir(folder).filePath("journal");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString passphrase = QStringLiteral("tide tables at dawn");
    const QString saidFirst = QStringLiteral("Written on the first computer.");
    const QString saidSecond = QStringLiteral("Written on the second computer.");

    Computer first, second;
    const auto setUpComputer = [&](Computer& c, const char* mic, const QString& said) {
        ASSERT_TRUE(c.session.isReady());
        const auto device = pulse.addPipe(mic, c.fifo(), 22050, "device.bus=usb device.class=sound");
        ASSERT_TRUE(device);
        c.gateway.respondLikeAGateway(said.toUtf8());
        c.home.setSetting("orvelle.identity.url", peer.baseUrl());
        c.home.setSetting("orvelle.controlplane.url", "http://127.0.0.1:9");
        c.home.setSetting("orvelle.gateway.url", c.gateway.url().toString());
        c.home.setSetting("mac.onboarding.complete", true);
        c.home.setSetting("microphoneChosenUID", device->uid);
        c.home.setSetting("dictationSoundsEnabled", false);
        const auto child = orvelle::testing::runTestInChild(
            "AppStart.TwoComputersWithTheirOwnKeyringsShareHistoryThroughOneFolder",
            {{"DBUS_SESSION_BUS_ADDRESS", c.session.busAddress()}, {"ORVELLE_TEST_IDENTITY_URL", peer.baseUrl()}});
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        ASSERT_FALSE(child.output.contains("[  SKIPPED ]")) << child.output.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(setUpComputer(first, "first_mic", saidFirst));
    ASSERT_NO_FATAL_FAILURE(setUpComputer(second, "second_mic", saidSecond));
    // The two shortcuts share no key: each computer hears the other's keys on this one X server.
    second.home.setSetting(input::DictationShortcuts::defaultsKey, input::toString(input::DictationShortcut::controlOption));

    DesktopSession desktop;
    ASSERT_TRUE(desktop.ready());
    UserKeyboard keys(UserKeyboard::Device::keyboard);
    ASSERT_TRUE(keys.isOpen());
    // Dictates on `c` into the test window's field, holding `chord`. A click on the field first: a
    // program's window took the focus later than the test window last had it.
    const auto dictate = [&](Computer& c, const QStringList& chord, int utterance) {
        const auto line = desktop.app.frame("line");
        ASSERT_TRUE(line);
        x.click(line->center());
        ASSERT_TRUE(desktop.focus("line")) << windows().toStdString();
        for (const QString& key : chord) keys.down(key.toLatin1().constData());
        const bool spoken = speak(c.output, c.gateway, c.fifo(), speech, utterance);
        for (const QString& key : chord) keys.up(key.toLatin1().constData());
        ASSERT_TRUE(spoken) << c.output.constData();
    };

    // The first computer sets the new folder's passphrase, typed twice, and dictates.
    ASSERT_TRUE(first.start());
    const qint64 a = first.pid();
    ASSERT_TRUE(waitUntil([&] { return first.output.contains("hot key started"); }, 30s)) << first.output.constData();
    ASSERT_TRUE(chooseSyncFolder(a, folder)) << names(a).toStdString() << first.output.constData();
    ASSERT_TRUE(waitUntil([&] { return showsElement(a, "Set a Passphrase for the Sync Folder"); }, 30s)) << names(a).toStdString();
    ASSERT_TRUE(orvelle::testing::setAccessibleText(a, "Passphrase", passphrase));
    ASSERT_TRUE(orvelle::testing::setAccessibleText(a, "Repeat passphrase", passphrase));
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(a, "Set Passphrase"); }, 30s)) << names(a).toStdString();
    ASSERT_TRUE(waitUntil([&] { return showsElement(a, "Sync folder: " + folder + ". Change"); }, 30s))
        << names(a).toStdString() << first.output.constData();
    EXPECT_TRUE(QFile::exists(platform::cloud::FolderKeyFile::pathIn(folder)));
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(a, "History"); }, 30s)) << names(a).toStdString();
    ASSERT_TRUE(waitUntil([&] { return showsElement(a, "Nothing dictated yet"); }, 30s)) << names(a).toStdString();
    ASSERT_NO_FATAL_FAILURE(dictate(first, {"Control_R"}, 1));
    // Sent: the folder's journal holds it (sealed; nothing else writes there), and History shows it.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(journal).size() > 0; }, 30s)) << first.output.constData();
    ASSERT_TRUE(waitUntil([&] { return historyShows(first, saidFirst); }, 30s)) << names(a).toStdString();

    // The second computer chooses the same folder: its passphrase is asked for. A wrong one is refused
    // and changes nothing in the folder; the right one opens it.
    ASSERT_TRUE(second.start());
    const qint64 b = second.pid();
    ASSERT_TRUE(waitUntil([&] { return second.output.contains("hot key started"); }, 30s)) << second.output.constData();
    ASSERT_TRUE(chooseSyncFolder(b, folder)) << names(b).toStdString() << second.output.constData();
    ASSERT_TRUE(waitUntil([&] { return showsElement(b, "Enter the Sync Folder\u2019s Passphrase"); }, 30s))
        << names(b).toStdString() << second.output.constData();
    const auto folderState = [&] {
        QFile key(platform::cloud::FolderKeyFile::pathIn(folder));
        return std::pair(QFileInfo(journal).size(), key.open(QIODevice::ReadOnly) ? key.readAll() : QByteArray());
    };
    const auto before = folderState();
    ASSERT_TRUE(orvelle::testing::setAccessibleText(b, "Passphrase", "tide tables at dusk"));
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(b, "Open Folder"); }, 30s)) << names(b).toStdString();
    ASSERT_TRUE(waitUntil([&] { return showsElement(b, "That passphrase does not open this sync folder."); }, 30s))
        << names(b).toStdString();
    EXPECT_EQ(folderState(), before) << "a refused passphrase wrote to the folder";
    // Read again until it is there: the sheet's error arriving changes the tree the reader walks.
    EXPECT_TRUE(waitUntil([&] { return showsElement(b, "Sync folder: none chosen. Choose"); }, 30s)) << names(b).toStdString();
    ASSERT_TRUE(orvelle::testing::setAccessibleText(b, "Passphrase", passphrase));
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(b, "Open Folder"); }, 30s)) << names(b).toStdString();
    ASSERT_TRUE(waitUntil([&] { return showsElement(b, "Sync folder: " + folder + ". Change"); }, 30s))
        << names(b).toStdString() << second.output.constData();

    // The first computer's dictation is in the second one's history; the second deletes it, and it goes
    // from the first one's.
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(b, "History"); }, 30s)) << names(b).toStdString();
    ASSERT_TRUE(waitUntil([&] { return second.shows(saidFirst); }, 30s)) << names(b).toStdString() << second.output.constData();
    ASSERT_TRUE(deleteShownDictation(b)) << names(b).toStdString();
    ASSERT_TRUE(waitUntil([&] { return showsElement(b, "Nothing dictated yet"); }, 30s)) << names(b).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !first.shows(saidFirst) && showsElement(a, "Nothing dictated yet"); }, 30s))
        << names(a).toStdString() << first.output.constData();

    // The folder is moved away: the second computer says it is paused, keeps what is dictated meanwhile
    // and writes nothing where the folder was; once the folder is back, the dictation reaches the first.
    ASSERT_TRUE(waitUntil([&] { return pressAccessibleButton(b, "Profile"); }, 30s)) << names(b).toStdString();
    ASSERT_TRUE(QDir().rename(folder, away));
    ASSERT_TRUE(waitUntil([&] { return second.shows("Paused: the sync folder cannot be reached from this device."); }, 30s))
        << names(b).toStdString() << second.output.constData();
    ASSERT_NO_FATAL_FAILURE(dictate(second, {"Control_L", "Alt_L"}, 1));
    ASSERT_TRUE(waitUntil([&] { return historyShows(second, saidSecond); }, 30s))
        << names(b).toStdString() << second.output.constData();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the folder was made again";
    ASSERT_TRUE(QDir().rename(away, folder));
    EXPECT_TRUE(waitUntil([&] { return first.shows(saidSecond); }, 30s))
        << names(a).toStdString() << first.output.constData() << second.output.constData();

    // Both end within seconds.
    QElapsedTimer quitting;
    quitting.start();
    for (Computer* c : {&first, &second}) ::kill(static_cast<pid_t>(c->pid()), SIGTERM);
    for (Computer* c : {&first, &second}) {
        ASSERT_TRUE(waitUntil([&] { return c->app.state() == QProcess::NotRunning; }, 20s)) << c->output.constData();
        EXPECT_EQ(c->app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(c->app.exitCode(), 0) << c->output.constData();
    }
    EXPECT_LT(quitting.elapsed(), 5000);
    for (Computer* c : {&first, &second})
        EXPECT_TRUE(waitUntil([&] { return leftoverProcesses(c->home.runtimeDir()) == 0; }, 5s));
}

}  // namespace

// The real composition root, built in this process under the test session's X server, with a D-Bus
// session bus of its own (so the accessibility switch can be set without disturbing other tests) and the
// loopback ingestion peer as its analytics service: reports that only the application connects arrive
// with real values.
#include "app/DashboardView.h"
#include "app/MainWindow.h"
#include "app/OrvelleApplication.h"
#include "app/testsupport/ProgramHome.h"
#include "core/Clock.h"
#include "core/LegalLinks.h"
#include "identity/UrlSchemeChannel.h"
#include "input/shortcut/PushToTalk.h"
#include "onboarding/GiveContextScreen.h"
#include "onboarding/Onboarding.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/SetupPage.h"
#include "screens/ConnectorViews.h"
#include "screens/OpenLinks.h"
#include "telemetry/AnalyticsDeployment.h"
#include "telemetry/PermissionTelemetry.h"
#include "telemetry/TelemetryStack.h"
#include "testing/EventLoop.h"
#include "testing/IngestionPeer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

using namespace orvelle;
using namespace orvelle::app;
using orvelle::testing::IngestionPeer;
using orvelle::testing::waitUntil;

namespace {

// A D-Bus session bus of this test alone, which starts no services of its own (no keyring, no
// accessibility bus): only what the test puts there answers.
class PrivateBus {
public:
    // Each failure returns early and leaves address_ empty, so the caller detects all of them by
    // checking address() alone. The steps are: write a bus configuration into the scratch
    // directory, start the daemon on it, then read the address the daemon prints.
    PrivateBus() {
        QFile config(dir_.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly)) return;
        // With unix:dir= the daemon picks its own socket name inside the scratch directory, so the
        // real address is known only once it prints it. The open policy lets a connection own any
        // name, which AccessibilityService needs to claim org.a11y.Bus, and the absence of a
        // service directory is what keeps the bus from starting services.
        config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + dir_.path().toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)");
        // Closing flushes the buffered text to disk; the daemon reads the file by name as soon as
        // it starts.
        config.close();
        // Without forking, the daemon stays this QProcess's own child, so the destructor's kill
        // reaches it. The address goes to descriptor 1, standard output, which is where the read
        // below picks it up.
        daemon_.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000)) return;
        // Waits for a whole line, since output may come in pieces. waitForReadyRead returns false
        // after 5 seconds of silence or when the daemon exits, which ends the loop with nothing
        // complete to read.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {}
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        // The daemon has to be gone before the members are destroyed, because the scratch
        // directory holds its socket.
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }

private:
    // Declared before daemon_, so it is destroyed after it and the directory outlasts the process
    // using it.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// The desktop's accessibility switch ("IsEnabled" of org.a11y.Status at org.a11y.Bus), answered on its
// own connection and thread, so a blocking call from the program's main thread gets its answer.
class AccessibilitySwitch final : public QDBusVirtualObject {
public:
    // Runs on the thread this object was moved to. Returning true tells Qt the message has been
    // dealt with, so Qt sends no reply of its own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetAddress")) {
            // Hands on the session's real accessibility bus, read from the environment at the
            // moment of the call. The test must therefore set AT_SPI_BUS_ADDRESS before anyone
            // asks.
            connection.send(message.createReply(qEnvironmentVariable("AT_SPI_BUS_ADDRESS")));
        } else if (message.member() == QLatin1String("Get") && message.arguments().size() == 2 &&
                   message.arguments().at(1).toString() == QLatin1String("IsEnabled")) {
            // A property Get replies with a variant, not a bare boolean, hence the QDBusVariant
            // around the value.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(on.load()))));
        } else {
            // Every other question gets its answer at once, so no caller waits out its timeout.
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    // Written by the test's thread through AccessibilityService::set and read by the answering
    // thread, so it is atomic. Setting it sends no change signal; a reader sees the new value only
    // by asking again.
    std::atomic<bool> on = false;
};

// Publishes the switch on the given bus and owns the thread that answers for it. Check
// registered() after construction: it is true only if both the object path and the service name
// were obtained.
class AccessibilityService {
public:
    explicit AccessibilityService(const QString& address) {
        thread_.start();
        // Moved before it is registered, so no call can be delivered to it on the constructing
        // thread.
        switch_.moveToThread(&thread_);
        connection_ = QDBusConnection::connectToBus(address, QStringLiteral("accessibility-switch"));
        // The object comes first, so whoever sees the service name finds something at its path. If
        // the object cannot be registered, the name is not claimed at all.
        registered_ = connection_.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &switch_) &&
                      connection_.registerService(QStringLiteral("org.a11y.Bus"));
    }
    ~AccessibilityService() {
        // Calls are cut off first, then the event loop is stopped and waited for, so the thread is
        // no longer running when switch_ and thread_ are destroyed.
        connection_.unregisterObject(QStringLiteral("/org/a11y/bus"));
        QDBusConnection::disconnectFromBus(QStringLiteral("accessibility-switch"));
        thread_.quit();
        thread_.wait();
    }
    bool registered() const { return registered_; }
    // The connection's unique bus name, the same form serviceOwner() returns, so the two can be
    // compared to prove who owns org.a11y.Bus.
    QString connectionName() const { return connection_.baseService(); }
    void set(bool on) { switch_.on = on; }

private:
    QThread thread_;
    AccessibilitySwitch switch_;
    // QDBusConnection has no default constructor; this unconnected placeholder is replaced in the
    // constructor.
    QDBusConnection connection_{QString()};
    bool registered_ = false;
};

// The program's folders and settings in a scratch home, as the real program would find them.
void pointTheProcessAt(const orvelle::testing::ProgramHome& home) {
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    // setPath affects only QSettings objects created afterwards, so this function has to run
    // before the settings are first opened.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.filePath("config"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvelle"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvelle"));
}

// Finds the label afresh on each call and returns null until it is visible, so it can be polled
// while the page is being built.
QLabel* legalLabel(QWidget& window) {
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(legalLinks::terms().toString())) return label;
    return nullptr;
}

// The accepted events of that name, with their properties.
QList<QJsonObject> eventsNamed(const IngestionPeer& peer, const QString& name) {
    QList<QJsonObject> out;
    for (const QJsonObject& e : peer.uniqueEvents())
        if (e.value("event").toString() == name) out << e.value("properties").toObject();
    return out;
}

// A subset match: extra properties are ignored, and a missing key counts as a mismatch. Expecting
// link "terms" accepts an event that also has surface "sign_in", but refuses one whose link is
// "privacy_policy".
bool carries(const QJsonObject& properties, const QJsonObject& expected) {
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (properties.value(it.key()) != it.value()) return false;
    return true;
}

}  // namespace

TEST(AppWiringTelemetry, PermissionLegalLinkSkipAndShortcutReportsCarryTheProgramsRealValues) {
    if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"))
        GTEST_SKIP() << "needs the test session's X server and sound server (scripts/run-tests)";
    // The switch must be set for this process alone: it gets a session bus of its own before anything
    // in it talks to one.
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // Fields are still read on the session's own accessibility bus.
    {
        // A separately named connection, because sessionBus() opens the process's shared
        // connection and would keep it on the old address.
        QDBusConnection session = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                                QStringLiteral("test-session"));
        const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        ASSERT_FALSE(reply.arguments().isEmpty());
        qputenv("AT_SPI_BUS_ADDRESS", reply.arguments().first().toString().toUtf8());
    }
    // Must follow the query above, which needs the old address, and precede the first use of
    // sessionBus() below.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    AccessibilityService accessibility(bus.address());
    ASSERT_TRUE(accessibility.registered());
    // The process's session bus is this one, and its accessibility switch is the test's.
    ASSERT_EQ(QDBusConnection::sessionBus().interface()->serviceOwner("org.a11y.Bus").value(),
              accessibility.connectionName());
    accessibility.set(false);

    // The peer and the scratch home are declared before the application, so they are destroyed
    // after it and are still there while it shuts down.
    IngestionPeer ingestion;
    orvelle::testing::ProgramHome home;
    pointTheProcessAt(home);
    {
        // Accessibility was asked for during onboarding a minute ago, before the program quit.
        QSettingsUserDefaults before;
        before.setString(telemetry::analyticsURLOverrideKey, ingestion.baseUrl());
        before.setString(telemetry::analyticsTokenOverrideKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
        before.setString(QStringLiteral("orvelle.controlplane.url"), QStringLiteral("http://127.0.0.1:9"));
        before.setString(QStringLiteral("orvelle.identity.url"), QStringLiteral("http://127.0.0.1:9"));
        before.setBoolean(telemetry::AppTelemetry::hasOpenedBeforeKey, true);
        // The first two cases depend on this entry: the launch must leave it pending while the
        // switch is off, and the later look must turn it into one report.
        before.setDate(telemetry::PermissionTelemetry::pendingAccessibilityKey, QDateTime::currentDateTimeUtc().addSecs(-60));
        // Written out before the application opens the same settings.
        before.sync();
    }

    SystemClock linkClock;
    // The test's main must already have created a QApplication; the cast gives null for a plain
    // QCoreApplication, and the result is dereferenced.
    OrvelleApplication application(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                                   std::make_unique<identity::UrlSchemeChannel>(QStringLiteral("orvelle-wiring-test"), linkClock));
    telemetry::TelemetryStack& telemetry = application.model().telemetry();
    ASSERT_TRUE(telemetry.telemetry.isStarted());
    MainWindow& window = application.window();
    // What the launch tracked has arrived once its opening report has.
    telemetry.telemetry.flush();
    ASSERT_TRUE(waitUntil([&] { return !eventsNamed(ingestion, "App_opened").isEmpty(); }));

    // Kept outside the cases because the connectors link opens it and the close-button case still
    // needs it. Declared after the application, it is destroyed first.
    std::unique_ptr<QWidget> dashboard;
    // Searches the live widgets on each call, so a sheet that was hidden and one that was deleted
    // both count as closed.
    const auto connectorsSheet = [&]() -> screens::ConnectorsSheet* {
        for (auto* sheet : QApplication::allWidgets())
            if (auto* found = qobject_cast<screens::ConnectorsSheet*>(sheet); found && found->isVisible()) return found;
        return nullptr;
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        QString event;
        QJsonObject properties;
        bool reported;
    };
    // The order matters: events accumulate in the peer and later cases build on the state earlier
    // ones leave. Each reported case expects a distinct event and property combination, so an
    // earlier report cannot satisfy a later one.
    const Case cases[] = {
        {"launch with a pending Accessibility ask while the switch is off", [] {}, "Permission_granted",
         {{"permission_type", "accessibility"}}, false},
        {"the switch turned on, and the pending ask looked at again",
         [&] {
             accessibility.set(true);
             // Changing the switch notifies nobody, so the pending ask has to be looked at again
             // explicitly.
             telemetry.permissions.resolvePendingGrant();
         },
         "Permission_granted", {{"permission_type", "accessibility"}, {"context", "onboarding"}}, true},
        {"Terms on the sign-in page",
         [&] {
             ASSERT_TRUE(waitUntil([&] { return legalLabel(window) != nullptr; }));
             emit legalLabel(window)->linkActivated(legalLinks::terms().toString());
         },
         "Legal_link_clicked", {{"link", "terms"}, {"surface", "sign_in"}}, true},
        {"Privacy Policy on the sign-in page",
         [&] { emit legalLabel(window)->linkActivated(legalLinks::privacy().toString()); },
         "Legal_link_clicked", {{"link", "privacy_policy"}, {"surface", "sign_in"}}, true},
        {"Skip for now on the connect-tools step, nothing connected",
         [&] {
             auto* onboarding = qobject_cast<AppOnboarding*>(window.makeOnboarding([] {}));
             ASSERT_NE(onboarding, nullptr);
             // Deletes the onboarding when the case ends, also when an assertion leaves the lambda
             // early.
             std::unique_ptr<QWidget> owner(onboarding);
             onboarding->show();
             while (onboarding->flow().step() != onboarding::Onboarding::Step::connectTools) onboarding->flow().next();
             auto* step = qobject_cast<onboarding::GiveContextScreen*>(onboarding->view()->screen());
             ASSERT_NE(step, nullptr);
             // The title shows which action the button stands for: only as a skip should the click
             // below report Step_skipped.
             ASSERT_EQ(step->primaryTitle(), "Skip for now");
             step->page()->cta()->click();
         },
         "Step_skipped", {{"screen_name", "connectors"}}, true},
        {"Right Ctrl pressed and let go before onboarding is finished, as the shortcut's watch reports it",
         [&] {
             input::PushToTalk* shortcut = &application.model().pushToTalk();
             // The first call is the press, the second, with no modifiers held, the release.
             shortcut->modifiersChanged({input::ShortcutModifierKey::fn}, false);
             shortcut->modifiersChanged({}, false);
             // The press is reported on the next turn of the event loop.
             QCoreApplication::processEvents();
         },
         "Shortcut_pressed", {{"shortcut_key", "fn"}, {"context", "tutorial"}}, true},
        {"a screen link to the connectors while the dashboard is on screen",
         [&] {
             dashboard.reset(window.makeDashboard());
             dashboard->show();
             application.model().openLinks().setPending(screens::OpenLinks::Screen::connectors);
             // Checked without waiting: setPending must open the sheet before it returns.
             ASSERT_NE(connectorsSheet(), nullptr);
         },
         "Screen_viewed", {{"screen_name", "connectors_all"}}, true},
        {"the connectors sheet's close button",
         [&] {
             QAbstractButton* close = nullptr;
             for (auto* button : connectorsSheet()->findChildren<QAbstractButton*>())
                 if (button->accessibleName() == "Close") close = button;
             ASSERT_NE(close, nullptr);
             close->click();
             ASSERT_TRUE(waitUntil([&] { return connectorsSheet() == nullptr; }));
         },
         "Screen_viewed", {{"screen_name", "dashboard"}, {"previous_screen", "connectors_all"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        // A failed ASSERT inside act leaves only the lambda, so the loop has to check for it and
        // stop before later cases run on a half-prepared state.
        if (::testing::Test::HasFatalFailure()) return;
        telemetry.telemetry.flush();
        const auto arrived = [&] {
            for (const QJsonObject& e : eventsNamed(ingestion, c.event))
                if (carries(e, c.properties)) return true;
            return false;
        };
        const auto names = [&] {
            QStringList out;
            for (const QJsonObject& e : ingestion.uniqueEvents()) out << e.value("event").toString();
            return out.join(", ").toStdString();
        };
        // An expected event may take time to arrive and is polled for. The unexpected one is
        // checked just once, which suffices because the launch's events were already awaited
        // through App_opened.
        if (c.reported) EXPECT_TRUE(waitUntil(arrived)) << c.event.toStdString() << " among " << names();
        else EXPECT_FALSE(arrived()) << c.event.toStdString();
    }
    // The pending ask is resolved once.
    EXPECT_EQ(eventsNamed(ingestion, "Permission_granted").size(), 1);
    // Every event names this build.
    const QString version = OrvelleApplication::version();
    // Without this, an empty version would equal the empty string read from an event that lacks
    // app_version, and the loop below would prove nothing.
    ASSERT_FALSE(version.isEmpty());
    for (const QJsonObject& e : ingestion.uniqueEvents())
        EXPECT_EQ(e.value("properties").toObject().value("app_version").toString(), version)
            << e.value("event").toString().toStdString();
}


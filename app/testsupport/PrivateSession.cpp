/*
 * Builds a second desktop session from child processes: a dbus-daemon with its own configuration,
 * then a gnome-keyring-daemon started with that bus's address. This process joins the new bus as
 * well, to answer there for the accessibility bus with the address the test session gives. The
 * steps of start() depend on each other in that order, and the first one to fail leaves the
 * session not ready. The destructor copes with a start that stopped at any step.
 */
#include "app/testsupport/PrivateSession.h"

#include "testing/ChildTest.h"
#include "testing/EventLoop.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>

namespace orvelle::testing {

namespace {

// Where this session's programs find the accessibility bus, as a desktop with its accessibility switch on
// tells them: the test session's, so that the test reads every program's windows on one bus.
class AccessibilityDirectory : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    explicit AccessibilityDirectory(QString address) : address_(std::move(address)) {}
public slots:
    QString GetAddress() const { return address_; }

private:
    QString address_;
};

// Attached to the directory object, so that one D-Bus path answers both interfaces. Both
// properties read as true.
class AccessibilityStatus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool ScreenReaderEnabled READ isEnabled WRITE setEnabled)
public:
    explicit AccessibilityStatus(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool isEnabled() const { return true; }
    // Accepts the write so that a program switching accessibility on gets no error; the value
    // stays true.
    void setEnabled(bool) {}
};

// Asks the bus this process was started on, not the private one, and blocks until the reply. An
// error or a reply without arguments gives an empty string, which start() takes as failure.
QString testSessionAccessibilityBus() {
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments().first().toString()
                                                                                        : QString();
}

// Does nothing for a process that never started, so the destructor can call it after a partial
// start. One that ignores the request for five seconds is killed.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

}  // namespace

PrivateSession::PrivateSession() { ready_ = start(); }

PrivateSession::~PrivateSession() {
    // The keyring leaves once its bus has gone; it is stopped first all the same.
    stop(keyring_);
    stop(bus_);
    // The address doubles as the connection's name in Qt; it is empty when the daemon never
    // printed one.
    if (!address_.isEmpty()) QDBusConnection::disconnectFromBus(address_);
    // Released after the connection is closed, so no call from the bus can arrive for a deleted
    // object.
    accessibility_.reset();
}

bool PrivateSession::start() {
    if (!scratch_.isValid()) return false;
    const QString config = scratch_.filePath(QStringLiteral("session.conf"));
    if (!writeBareSessionBusConfig(config)) return false;
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The address may come in several pieces, so they are gathered until a newline shows it is
    // complete. Each wait lasts up to ten seconds, and a daemon that exits ends the loop.
    QByteArray printed;
    while (!printed.contains('\n') && bus_.waitForReadyRead(10000)) printed += bus_.readAllStandardOutput();
    if (!printed.contains('\n')) return false;
    address_ = QString::fromUtf8(printed.left(printed.indexOf('\n')).trimmed());

    // The keyring's files and its control socket are the session's own.
    const QString home = scratch_.filePath(QStringLiteral("home")), runtime = scratch_.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    // Access for the owner alone, as the XDG rules ask of a runtime directory.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    // Has to be set before the start, since a running process keeps the environment it was given.
    keyring_.setProcessEnvironment(env);
    keyring_.setStandardOutputFile(QProcess::nullDevice());
    keyring_.setStandardErrorFile(QProcess::nullDevice());
    keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring_.waitForStarted(5000)) return false;
    keyring_.write("orvelle-session\n");
    // With --unlock the daemon reads the password from its standard input up to the end, so the
    // channel must be closed for it to go on.
    keyring_.closeWriteChannel();

    QDBusConnection bus = QDBusConnection::connectToBus(address_, address_);
    if (!bus.isConnected()) return false;
    const QString accessibility = testSessionAccessibilityBus();
    if (accessibility.isEmpty()) return false;
    accessibility_ = std::make_unique<AccessibilityDirectory>(accessibility);
    // Owned by its parent, and created before the object is registered so that ExportAdaptors
    // finds it.
    new AccessibilityStatus(accessibility_.get());
    if (!bus.registerObject(QStringLiteral("/org/a11y/bus"), accessibility_.get(),
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAdaptors) ||
        !bus.registerService(QStringLiteral("org.a11y.Bus")))
        return false;
    // A started process has not yet claimed its name on the bus, so readiness is judged by the
    // Secret Service's name appearing, within ten seconds.
    return waitUntil([&] {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
    }, std::chrono::seconds(10));
}

QProcessEnvironment PrivateSession::environment(QProcessEnvironment base) const {
    // Only the bus address is replaced; DISPLAY, HOME and the rest stay as the caller gave them.
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    return base;
}

}  // namespace orvelle::testing

#include "PrivateSession.moc"

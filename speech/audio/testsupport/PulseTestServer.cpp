/*
 * Gives audio tests real PulseAudio devices. PulseTestServer loads virtual sources and sinks as
 * server modules and remembers each one's index, name and arguments, which is what lets it remove,
 * restore and finally unload them. PrivatePulseServer runs a separate pulseaudio process and
 * points PULSE_SERVER at its socket, so it must exist before the contexts meant to reach it. A
 * last helper has espeak-ng turn text into raw samples.
 */
#include "speech/audio/testsupport/PulseTestServer.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvelle::testing {

PulseTestServer::PulseTestServer()
    : context_(std::make_unique<speech::PulseContext>(QStringLiteral("Orvelle tests"))), reads_(*context_) {}

PulseTestServer::~PulseTestServer() {
    // Newest first, and while the context still exists, since unloading goes through it. Modules
    // taken out by remove() are no longer in this list.
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) context_->unloadModule(it->index);
    // Ends the notifications before the reads they may be using go away.
    context_.reset();
}

QString PulseTestServer::uniqueName(const QString& stem) {
    // The counter rises with each call, so one stem used twice still gives two names. The stem is
    // filled in last, so a percent sign in it cannot be taken for a marker by a later arg().
    return QStringLiteral("orvelle_test_%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(++counter_).arg(stem);
}

std::optional<speech::AudioInputDevice> PulseTestServer::add(const QString& module, const QString& name, const QString& arguments) {
    auto index = context_->loadModule(module, arguments);
    if (!index) return std::nullopt;
    // Recorded before the lookup, so the module is unloaded at the end even if find() returns
    // nothing.
    modules_.push_back({*index, name, module, arguments});
    return find(name);
}

std::optional<speech::AudioInputDevice> PulseTestServer::addSine(const QString& stem, int rate, const QString& properties, int frequency) {
    const QString name = uniqueName(stem);
    QString args = QStringLiteral("source_name=%1 rate=%2 frequency=%3").arg(name).arg(rate).arg(frequency);
    // The quotes hold several space-separated properties together as one module argument.
    if (!properties.isEmpty()) args += QStringLiteral(" source_properties='%1'").arg(properties);
    return add(QStringLiteral("module-sine-source"), name, args);
}

std::optional<speech::AudioInputDevice> PulseTestServer::addNull(const QString& stem, int rate, int channels) {
    const QString name = uniqueName(stem);
    return add(QStringLiteral("module-null-source"), name,
               QStringLiteral("source_name=%1 rate=%2 channels=%3").arg(name).arg(rate).arg(channels));
}

std::optional<speech::AudioInputDevice> PulseTestServer::addPipe(const QString& stem, const QString& fifoPath, int rate,
                                                         const QString& properties) {
    const QString name = uniqueName(stem);
    // At 16 bits and one channel a second of sound takes rate * 2 bytes: 44100 for 22050 Hz.
    QString args = QStringLiteral("source_name=%1 file=%2 format=s16le rate=%3 channels=1").arg(name, fifoPath).arg(rate);
    if (!properties.isEmpty()) args += QStringLiteral(" source_properties='%1'").arg(properties);
    return add(QStringLiteral("module-pipe-source"), name, args);
}

std::optional<QString> PulseTestServer::addSink(const QString& stem) {
    const QString name = uniqueName(stem);
    const QString module = QStringLiteral("module-null-sink");
    const QString arguments = QStringLiteral("sink_name=%1").arg(name);
    // Does not go through add(), which looks for a source called name: a sink's monitor is a
    // source under a different name.
    auto index = context_->loadModule(module, arguments);
    if (!index) return std::nullopt;
    modules_.push_back({*index, name, module, arguments});
    return name;
}

bool PulseTestServer::remove(const speech::AudioInputDevice& device) {
    auto it = std::find_if(modules_.begin(), modules_.end(), [&](const Module& m) { return m.name == device.uid; });
    if (it == modules_.end()) return false;
    const bool ok = context_->unloadModule(it->index);
    // Copied before the erase, which invalidates the iterator; restore() loads the module again
    // from this copy.
    removed_.push_back(*it);
    modules_.erase(it);
    if (!ok) return false;
    // The server unloads a module a moment after it answers: wait until the source is really gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Returning sooner would let the caller still find the device it has just removed. Gives up
    // with false after 10 seconds.
    while (context_->source(device.uid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::optional<speech::AudioInputDevice> PulseTestServer::restore(const QString& uid) {
    auto it = std::find_if(removed_.begin(), removed_.end(), [&](const Module& m) { return m.name == uid; });
    if (it == removed_.end()) return std::nullopt;
    // A copy, because the erase ends the iterator's life. add() then lists the module again with
    // its new index.
    const Module gone = *it;
    removed_.erase(it);
    return add(gone.module, gone.name, gone.arguments);
}

std::optional<speech::AudioInputDevice> PulseTestServer::find(const QString& uid) const {
    if (auto source = context_->source(uid)) return speech::AudioInputDevice::fromSource(*source);
    return std::nullopt;
}

namespace {
// Makes a trial connection and closes it at once: a socket file alone does not prove that a server
// is listening on it.
bool acceptsConnections(const QString& socketPath) {
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the terminating zero, which the zeroed address supplies. With Linux's
    // 108-byte sun_path the longest path accepted is 107 bytes.
    if (std::size_t(path.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}
}  // namespace

PrivatePulseServer::PrivatePulseServer() {
    // The optional tells a variable that was set but empty from one that was not set, so the
    // destructor can put back either state.
    if (qEnvironmentVariableIsSet("PULSE_SERVER")) previousServer_ = qgetenv("PULSE_SERVER");
    const QString socket = dir_.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its state, cookie and runtime files stay in its own folder.
    for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "XDG_CONFIG_HOME"})
        env.insert(QString::fromLatin1(name), dir_.path());
    // Affects the child alone; this process's own variable changes at the end of the constructor.
    env.remove(QStringLiteral("PULSE_SERVER"));
    // The session's server holds the bus name every server claims; this one stays off the bus (without an
    // address the bus library would start a bus of its own for the display, shared by every such server).
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Staying in the foreground makes process_ the server itself, so its state can be watched and
    // it can be stopped. With -n the default startup script is skipped, which leaves just the
    // modules named here, and the negative idle time keeps the server up without clients.
    process_.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("-n"), QStringLiteral("--log-level=error"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket),
                    QStringLiteral("--load=module-null-sink sink_name=orvelle_sink")});
    // Ready once its socket takes connections; a client that comes sooner finds no server.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The 10 ms wait is the pause between attempts and also notices an early exit, so a missing
    // program ends the loop without using up the 10 seconds. PULSE_SERVER is set however the loop
    // ends, so after a failed start clients do not fall back to the session's server.
    while (process_.state() != QProcess::NotRunning && !acceptsConnections(socket) &&
           std::chrono::steady_clock::now() < deadline)
        process_.waitForFinished(10);
    qputenv("PULSE_SERVER", QByteArrayLiteral("unix:") + socket.toLocal8Bit());
}

PrivatePulseServer::~PrivatePulseServer() {
    if (previousServer_) qputenv("PULSE_SERVER", *previousServer_);
    else qunsetenv("PULSE_SERVER");
    // The server should be gone before the members are destroyed, because dir_ deletes the folder
    // with its socket and state. It gets 5 seconds to end by itself before it is killed.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QByteArray synthesiseSpeech(const QString& text) {
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), text});
    // Also covers a synthesiser that is not installed, as waitForFinished() returns false when the
    // process never started.
    if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0) return {};
    const QByteArray wav = espeak.readAllStandardOutput();
    // The synthesiser writes a plain 44-byte header before its 22050 Hz mono samples.
    return wav.size() > 44 ? wav.mid(44) : QByteArray();
}

}  // namespace orvelle::testing

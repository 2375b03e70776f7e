// The real program: how long from spawning it to its main window on the X server, and what it costs
// while it sits signed in and idle (wake-ups and resident memory). Outside a private session it runs
// itself again inside one: Xvfb, a D-Bus session bus, a throwaway Secret Service, the accessibility bus,
// a sound server and a scratch home, as the test suite has.
#include "app/testsupport/ProgramHome.h"
#include "testing/TestPaths.h"
#include "app/testsupport/StatusNotifierWatcher.h"
#include "app/testsupport/XWindows.h"
#include "identity/AuthConfig.h"
#include "identity/KeychainTokenStore.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "testing/EventLoop.h"
#include "testing/IdentityPeer.h"
#include "testing/LoopbackHttpServer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <unistd.h>

using namespace orvelle;
using namespace std::chrono_literals;
using orvelle::testing::waitUntil;

namespace {

constexpr int idleSeconds = 60;

// Sets up the private session around this same program, as scripts/run-tests does for the suite.
const char* sessionScript = R"sh(
set -u
scratch=$(mktemp -d /tmp/orvelle-bench.XXXXXX)
cleanup() {
  [ -n "${pulse_pid:-}" ] && kill "$pulse_pid" 2>/dev/null
  [ -n "${keyring_pid:-}" ] && kill "$keyring_pid" 2>/dev/null
  [ -n "${atspi_pid:-}" ] && kill "$atspi_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'orvelle-bench\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
keyring_pid=${GNOME_KEYRING_PID:-}
if command -v pulseaudio >/dev/null; then
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix auth-anonymous=1" --load="module-null-sink sink_name=orvelle_sink" \
    --log-target=file:"$scratch/pulse.log" >/dev/null 2>&1 &
  pulse_pid=$!
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
atspi_pid=$!
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
)sh";

int reexecInSession(char** argv) {
    std::vector<const char*> args{"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "dbus-run-session", "--",
                                  "bash", "-c", sessionScript, "orvelle-bench-session"};
    for (char** a = argv; *a; ++a) args.push_back(*a);
    args.push_back(nullptr);
    setenv("ORVELLE_TEST_SESSION", "1", 1);
    execvp(args[0], const_cast<char* const*>(args.data()));
    std::perror("xvfb-run");
    return 1;
}

struct ThreadSwitches {
    QString name;
    qint64 switches = 0;
};

// Voluntary plus involuntary context switches of every thread of `pid`, by thread id.
std::map<QString, ThreadSwitches> contextSwitches(qint64 pid) {
    std::map<QString, ThreadSwitches> out;
    const QString taskDir = QString("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(taskDir + "/" + tid + "/status");
        if (!status.open(QIODevice::ReadOnly)) continue;
        ThreadSwitches t;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) t.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                t.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        out[tid] = t;
    }
    return out;
}

// A field of /proc/<pid>/status in kB, such as "VmRSS".
qint64 statusKilobytes(qint64 pid, const QByteArray& field) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ":")) return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The control plane of a user with two connectors offered and none connected; everything else it is
// asked for is answered "not found", which the program treats as a failed load.
testing::HttpReply controlPlaneAnswer(const testing::HttpRequest& r) {
    using testing::HttpReply;
    if (r.path == "/api/v1/connections/connectors")
        return HttpReply::json(200, R"({"connectors":[{"tool":"Mail","slug":"gmail"},{"tool":"Chat","slug":"slack"}]})");
    if (r.path == "/api/v1/connections" || r.path == "/api/v1/connections/sync") return HttpReply::json(200, R"({"external_id":"e","connections":[]})");
    return HttpReply::json(404, "{}");
}

class Bench {
public:
    testing::IdentityPeer peer;
    testing::LoopbackHttpServer controlPlane;
    testing::ProgramHome home;
    testing::XWindows x;
    QProcess app;
    QByteArray output;
    const identity::AuthConfig config = [this] {
        identity::AuthConfig c = identity::AuthConfig::current();
        c.middlewareURL = peer.baseUrl();
        return c;
    }();

    Bench() {
        home.setSetting("orvelle.identity.url", peer.baseUrl());
        home.setSetting("orvelle.controlplane.url", controlPlane.baseUrl());
        controlPlane.setHandler(&controlPlaneAnswer);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&app, &QProcess::readyRead, [this] { output += app.readAll(); });
    }
    ~Bench() {
        stop();
        platform::SecretServiceKeychainBackend(config.keychainService, std::nullopt).remove(identity::KeychainTokenStore::standardAccount);
    }

    bool mainWindowShown(int minWidth) const {
        return x.find([&](const testing::XWindows::Window& w) { return w.name == "Orvelle" && w.size.width() >= minWidth; })
            .has_value();
    }

    // Milliseconds from spawning the program to its main window being mapped, or nothing.
    std::optional<double> start() {
        output.clear();
        app.setProcessEnvironment(home.environment());
        QElapsedTimer t;
        t.start();
        app.start(QString::fromStdString(orvelle::testing::siblingProgram("orvelle")), {});
        if (!app.waitForStarted(5000)) return std::nullopt;
        if (!waitUntil([this] { return mainWindowShown(300); }, 30s)) return std::nullopt;
        return t.nsecsElapsed() / 1e6;
    }
    void stop() {
        if (app.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        if (!waitUntil([this] { return app.state() == QProcess::NotRunning; }, 10s)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }
};

void row(const char* what, const QString& value, const char* goal, std::optional<bool> met) {
    std::printf("  %-44s %14s   goal %-10s %s\n", what, value.toUtf8().constData(), goal,
                !met ? "" : *met ? "met" : "MISSED");
}

// Idles for a minute and reports the wake-ups of every thread and the resident memory at the end.
void idleFor(qint64 pid, const char* state) {
    const auto before = contextSwitches(pid);
    QElapsedTimer idle;
    idle.start();
    testing::spinFor(std::chrono::seconds(idleSeconds));
    const auto after = contextSwitches(pid);
    const double seconds = idle.nsecsElapsed() / 1e9;
    // Threads started during the window count from zero; those that ended are not seen.
    std::vector<std::pair<QString, qint64>> byThread;
    qint64 switches = 0;
    for (const auto& [tid, t] : after) {
        const auto was = before.find(tid);
        const qint64 delta = t.switches - (was == before.end() ? 0 : was->second.switches);
        switches += delta;
        if (delta > 0) byThread.emplace_back(t.name, delta);
    }
    const double wakeups = double(switches) / seconds;
    const qint64 rss = statusKilobytes(pid, "VmRSS");

    std::printf("Orvelle idle (%s)\n", state);
    row(qPrintable(QString("wake-ups over %1 s (per s)").arg(seconds, 0, 'f', 1)), QString::number(wakeups, 'f', 2), "<= 1",
        wakeups <= 1.0);
    row("resident memory VmRSS at end (MB)", QString::number(rss / 1024.0, 'f', 1), "< 60", rss / 1024.0 < 60);
    row("peak resident memory VmHWM (MB)", QString::number(statusKilobytes(pid, "VmHWM") / 1024.0, 'f', 1), "",
        std::nullopt);
    // Where the resident memory is: the program's own allocations, mapped files (its code and the
    // libraries', fonts) and memory shared with the X server (the window's pixels).
    for (const char* part : {"RssAnon", "RssFile", "RssShmem"})
        row(qPrintable(QString("  of which %1 (MB)").arg(part)), QString::number(statusKilobytes(pid, part) / 1024.0, 'f', 1), "",
            std::nullopt);
    std::printf("  wake-ups by thread:\n");
    for (const auto& [name, delta] : byThread)
        std::printf("    %-20s %6lld  (%.2f/s)\n", qPrintable(name), static_cast<long long>(delta), delta / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION")) return reexecInSession(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    testing::StatusNotifierWatcher watcher;
    auto bus = QDBusConnection::sessionBus();
    bus.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    bus.registerService("org.kde.StatusNotifierWatcher");

    Bench bench;
    if (!bench.x.isOpen()) {
        std::fprintf(stderr, "app_idle_bench: no X server\n");
        return 1;
    }
    std::printf("app_idle_bench: %s\n", orvelle::testing::siblingProgram("orvelle").c_str());

    // First launch, nobody signed in: the sign-in window.
    const auto signedOutStart = bench.start();
    if (!signedOutStart) {
        std::fprintf(stderr, "app_idle_bench: the signed-out window never showed\n%s\n", bench.output.constData());
        return 1;
    }
    bench.stop();

    // Signed in and past onboarding: the dashboard.
    if (!testing::signInAsBefore(bench.config)) {
        std::fprintf(stderr, "app_idle_bench: signing in against the loopback identity peer failed\n");
        return 1;
    }
    bench.home.setSetting("mac.onboarding.complete", true);
    const auto signedInStart = bench.start();
    if (!signedInStart || !waitUntil([&] { return bench.mainWindowShown(1140); }, 30s)) {
        std::fprintf(stderr, "app_idle_bench: the signed-in dashboard never showed\n%s\n", bench.output.constData());
        return 1;
    }
    const bool hotKey = waitUntil([&] { return bench.output.contains("hot key started"); }, 30s);
    // Let the start-up work (first fetches, the tray, the first paints) finish before idling.
    testing::spinFor(5s);
    const qint64 pid = bench.app.processId();
    std::printf("Orvelle start (%s)\n", hotKey ? "hot key running" : "hot key NOT started");
    row("start to window shown, signed out (ms)", QString::number(*signedOutStart, 'f', 0), "< 500", *signedOutStart < 500);
    row("start to window shown, signed in (ms)", QString::number(*signedInStart, 'f', 0), "< 500", *signedInStart < 500);

    idleFor(pid, "signed in, dashboard open");
    if (!(bench.app.state() == QProcess::Running && bench.mainWindowShown(1140))) std::printf("  SIGNED-IN STATE LOST\n");

    // The user closes the window; the program stays in the tray, which is where it spends its days.
    if (auto window = bench.x.find([](const testing::XWindows::Window& w) { return w.name == "Orvelle" && w.size.width() >= 1140; }))
        bench.x.close(*window);
    if (!waitUntil([&] { return !bench.mainWindowShown(300); }, 10s)) std::printf("  the window did not close\n");
    testing::spinFor(5s);
    idleFor(pid, "signed in, window closed, in the tray");
    if (bench.app.state() != QProcess::Running) std::printf("  THE PROGRAM ENDED\n");

    std::printf("  control plane requests:\n");
    for (const auto& r : bench.controlPlane.requests()) std::printf("    %s %s\n", r.method.constData(), qPrintable(r.path));
    bench.stop();
    bus.unregisterService("org.kde.StatusNotifierWatcher");
    bus.unregisterObject("/StatusNotifierWatcher");
    return 0;
}

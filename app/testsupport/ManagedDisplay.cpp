/*
 * Starts Xvfb and then openbox as child processes and points this process's DISPLAY at the new
 * server. The constructor makes up to two attempts and leaves the reason of the last one in
 * failure_, which is empty after success. The display name read from the server is what the
 * manager's environment, the check for a running manager and the final restoring of DISPLAY depend
 * on.
 */
#include "app/testsupport/ManagedDisplay.h"

#include "testing/EventLoop.h"

#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvelle::testing {

using namespace std::chrono_literals;

ManagedDisplay::ManagedDisplay() : previousDisplay_(qgetenv("DISPLAY")) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (xvfb.isEmpty() || openbox.isEmpty()) {
        failure_ = "needs Xvfb and openbox (scripts/install-deps installs them)";
        return;
    }
    // A second go when the first server or manager falls over on its way up (a display taken meanwhile).
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A failed attempt can leave the server running without a manager, and a QProcess cannot
        // be started again while it runs.
        stopServers();
        failure_ = startServers(xvfb, openbox);
        if (failure_.isEmpty()) return;
    }
}

QString ManagedDisplay::startServers(const QString& xvfb, const QString& openbox) {
    // The server picks a free display and says which on its output.
    server_.start(xvfb, {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    // A line on the output means the server has chosen its display; its exit ends the wait early
    // instead of using up the 30 seconds.
    if (!server_.waitForStarted(10000) ||
        !waitUntil([this] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; }, 30s) ||
        !server_.canReadLine())
        return "the private X server did not start: " + QString::fromLocal8Bit(server_.readAllStandardError());
    // Output of "99\n" gives the name ":99".
    name_ = ":" + server_.readLine().trimmed();
    qputenv("DISPLAY", name_);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(name_));
    manager_.setProcessEnvironment(env);
    manager_.start(openbox, {"--sm-disable"});
    if (!manager_.waitForStarted(10000) ||
        !waitUntil([this] { return managerRuns() || manager_.state() == QProcess::NotRunning; }, 30s) || !managerRuns())
        return "openbox did not start on " + QString::fromLatin1(name_) + ": " +
               QString::fromLocal8Bit(manager_.readAllStandardError() + server_.readAllStandardError());
    return {};
}

void ManagedDisplay::stopServers() {
    // The manager goes first because it is a client of the server.
    for (QProcess* p : {&manager_, &server_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        // Ten seconds to leave after the polite request, then a kill and up to five more to reap
        // the process.
        if (!p->waitForFinished(10000)) p->kill();
        p->waitForFinished(5000);
    }
}

ManagedDisplay::~ManagedDisplay() {
    stopServers();
    // An empty name means no server got far enough for DISPLAY to be changed.
    if (!name_.isEmpty()) qputenv("DISPLAY", previousDisplay_);
}

// A window manager that runs says so on the root window (EWMH).
bool ManagedDisplay::managerRuns() const {
    // Each poll opens a connection of its own, and a server that cannot be reached counts as no
    // manager.
    Display* d = XOpenDisplay(name_.constData());
    if (!d) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // An absent property also returns Success, but with a count of 0, so the count decides.
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                                          False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    XCloseDisplay(d);
    return found;
}

}  // namespace orvelle::testing

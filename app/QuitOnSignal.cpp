/*
 * The signal handler writes a byte into a socket pair and a notifier in the event loop reads it at
 * the other end, so the quit itself runs as ordinary code.
 */
#include "app/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace orvelle::app {

namespace {
int pipeFds[2] = {-1, -1};

void onSignal(int) {
    // A handler may call only async-signal-safe functions: write() is one, Qt's quit() is not.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeFds[0], &byte, 1);
}
}  // namespace

void quitOnTerminationSignals() {
    if (pipeFds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0) return;
    auto* notifier = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte;
        [[maybe_unused]] const auto got = ::read(pipeFds[1], &byte, 1);
        QCoreApplication::quit();
    });
    // The handlers go in last, so a signal finds the pair already open.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace orvelle::app

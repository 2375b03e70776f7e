#include "testing/EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <fstream>

namespace orvelle::testing {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(200);
    }
    return true;
}

bool waitOffTheLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QThread::usleep(200);
    }
    return true;
}

namespace {
// How long, in ms, the calling thread has waited for a processor that was busy with other work, as the
// scheduler counts it (0 where it does not tell).
qint64 waitedForAProcessor() {
    std::ifstream stat("/proc/thread-self/schedstat");
    unsigned long long running = 0, waiting = 0;
    if (!(stat >> running >> waiting)) return 0;
    return qint64(waiting / 1'000'000);
}
}  // namespace

std::chrono::milliseconds longestStallUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 last = 0;
    qint64 waitedBefore = waitedForAProcessor();
    qint64 longest = 0;
    // A stretch counts only the time the thread itself stood still: what it spent waiting its turn on a
    // machine busy with other programs (other tests, on a test machine) is left out.
    const auto stretchEnds = [&] {
        const qint64 now = elapsed.elapsed();
        const qint64 waited = waitedForAProcessor();
        longest = std::max(longest, now - last - (waited - waitedBefore));
        last = now;
        waitedBefore = waited;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, stretchEnds);
    tick.start(5);
    waitUntil(condition, timeout);
    stretchEnds();
    return std::chrono::milliseconds(longest);
}

void spinFor(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
}

}  // namespace orvelle::testing

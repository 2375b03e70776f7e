#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace orvelle::platform {

// Records a fatal signal of this process in a small report that the next launch reads. The handler only
// uses async-signal-safe calls: the report file is opened beforehand, the text is formatted into a buffer
// on the handler's own stack (an alternate stack, so a stack overflow is caught too: the main thread gets
// one from install(), every thread the program starts from protectThisThread()), then written, and the signal is raised again with its default action so the
// process still ends as it would have.
namespace CrashReporter {

struct Report {
    QDateTime at;                    // when the signal arrived (UTC)
    std::optional<qint64> signal;
    std::optional<QString> appBuild;  // as the crashed build recorded it, unparsed
    friend bool operator==(const Report&, const Report&) = default;
};

// The report an earlier run left at `path`, which is then emptied; none when that run ended without a
// fatal signal or the file holds no readable report.
std::optional<Report> takePrevious(const QString& path);
// Reads a report's text; none without a time.
std::optional<Report> parse(QByteArrayView text);
// Opens `path` for this run and installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP
// and SIGSYS. The build text is kept (at most 63 bytes) for the report. False when the file cannot be opened.
bool install(const QString& path, const QString& appBuild);
// Restores the earlier handlers and closes the file.
void uninstall();
// Gives the calling thread an alternate signal stack for the rest of its life, so that its own stack
// overflowing still leaves a report. Only a thread itself can set its signal stack: each thread the program
// starts calls this first (again is harmless). Threads that libraries start for themselves go without.
void protectThisThread();

}  // namespace CrashReporter

}  // namespace orvelle::platform

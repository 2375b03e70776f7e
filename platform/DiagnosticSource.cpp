/*
 * Turns a crash report left by an earlier run and stalls reported by a watchdog into payloads for
 * one subscriber. subscribe() does all the set-up: it takes the old report, installs this run's
 * crash handler and starts the watchdog; the destructor undoes this.
 */
#include "platform/DiagnosticSource.h"

#include "platform/CrashReporter.h"
#include "platform/Files.h"
#include "platform/HangWatchdog.h"

#include <QFileInfo>

namespace orvelle::platform {

LinuxDiagnosticSource::LinuxDiagnosticSource(Options options, Clock& clock, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(clock) {}

// The watchdog's callback uses deliver_, so the watchdog is stopped first. deliver_ being set
// shows that subscribe() ran.
LinuxDiagnosticSource::~LinuxDiagnosticSource() {
    if (watchdog_) watchdog_->stop();
    if (deliver_) CrashReporter::uninstall();
}

void LinuxDiagnosticSource::subscribe(Delivery deliver) {
    // A second subscriber is ignored; the first stays.
    if (deliver_ || !deliver) return;
    deliver_ = std::move(deliver);
    // The last run's report is read before this run's handler empties the file.
    if (auto report = CrashReporter::takePrevious(options_.crashReportPath)) {
        DiagnosticPayload payload{report->at, {CrashDiagnostic{std::nullopt, report->signal, report->appBuild}}, {}};
        // Queued, so that the subscriber is not called before subscribe() has returned.
        QMetaObject::invokeMethod(this, [this, payload] { deliver_({payload}); }, Qt::QueuedConnection);
    }
    createFolders(QFileInfo(options_.crashReportPath).absolutePath());
    CrashReporter::install(options_.crashReportPath, options_.appBuild);
    watchdog_ = std::make_unique<HangWatchdog>(clock_, options_.hangThreshold, options_.hangProbeInterval,
                                               [this](Duration stalled) {
                                                   DiagnosticPayload payload{clock_.wallNow(), {},
                                                                             {HangDiagnostic{toSeconds(stalled)}}};
                                                   deliver_({payload});
                                               });
    watchdog_->start();
}

}  // namespace orvelle::platform

#pragma once

#include "core/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::platform {

class HangWatchdog;

struct CrashDiagnostic {
    std::optional<qint64> exceptionType;
    std::optional<qint64> signal;
    std::optional<QString> appBuildVersion;  // the crashed build's version text
};

struct HangDiagnostic {
    double durationSeconds = 0;
};

// What the system learnt about the application's health over a stretch of time.
struct DiagnosticPayload {
    QDateTime timeStampEnd;
    QList<CrashDiagnostic> crashes;
    QList<HangDiagnostic> hangs;
};

// Delivers crash and hang diagnostics when it has them, possibly runs after they happened.
class DiagnosticSource {
public:
    using Delivery = std::function<void(const QList<DiagnosticPayload>&)>;
    virtual ~DiagnosticSource() = default;
    // Starts delivering; called once per process.
    virtual void subscribe(Delivery deliver) = 0;
};

// The source on this system: the crash report that a crashed earlier run left (its signal time as the
// payload's end), and main-thread stalls seen by a watchdog. Deliveries arrive on the thread that subscribed.
class LinuxDiagnosticSource final : public QObject, public DiagnosticSource {
    Q_OBJECT
public:
    struct Options {
        QString crashReportPath;
        QString appBuild;
        Duration hangThreshold = std::chrono::seconds(1);
        Duration hangProbeInterval = std::chrono::milliseconds(250);
    };

    LinuxDiagnosticSource(Options options, Clock& clock, QObject* parent = nullptr);
    ~LinuxDiagnosticSource() override;

    void subscribe(Delivery deliver) override;

private:
    Options options_;
    Clock& clock_;
    Delivery deliver_;
    std::unique_ptr<HangWatchdog> watchdog_;
};

}  // namespace orvelle::platform

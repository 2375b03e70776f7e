#pragma once

#include "core/Clock.h"
#include "core/TelemetryVocabulary.h"
#include "platform/DiagnosticSource.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::telemetry {

class Telemetry;

// The application's health in the product analytics: a record of the running session (so a crash reported
// at a later launch is tied to the screen the user was on and how long that run lasted), crash and hang
// diagnostics turned into events, and errors with one report per error key in 600 seconds. Main thread.
class HealthTelemetry final : public QObject {
    Q_OBJECT
public:
    static inline const QString sessionKey = QStringLiteral("telemetry.session");
    static constexpr double errorReportInterval = 600;  // seconds

    struct Session {
        QDateTime startedAt;
        std::optional<QString> lastScreen;
    };
    struct Crash {
        QDateTime at;
        std::optional<qint64> exceptionType;
        std::optional<qint64> signal;
        std::optional<qint64> appBuild;
    };

    HealthTelemetry(Telemetry& telemetry, UserDefaults& defaults, Clock& clock,
                       platform::DiagnosticSource* diagnostics, QObject* parent = nullptr);

    // Reads the previous run's record, writes this run's and subscribes to the diagnostics.
    void start();
    void noteScreen(TelemetryScreen screen);
    // A delivery of diagnostics: plain values are taken out here, the reports follow on this thread.
    void collect(const QList<platform::DiagnosticPayload>& payloads);
    void report(const QList<Crash>& crashes, const QList<qint64>& hangSeconds);
    void errorOccurred(ErrorType type, const ErrorCode& code, ErrorSeverity severity);

    const std::optional<Session>& previousSession() const { return previousSession_; }

private:
    Telemetry& telemetry_;
    UserDefaults& defaults_;
    Clock& clock_;
    platform::DiagnosticSource* diagnostics_;
    bool subscribed_ = false;
    std::optional<Session> previousSession_;
    QHash<QString, QDateTime> lastErrorReports_;
};

}  // namespace orvelle::telemetry

/*
 * Keeps a record of the running session in the user defaults and turns crashes, hangs and errors
 * into telemetry events. At start the previous run's record is taken into memory before this run's
 * replaces it, and later screens are added to the new one. Diagnostics go through collect, which
 * queues report on this object's thread; report ties the first crash to the previous run and sends
 * hangs through the same limit per key as other errors.
 */
#include "telemetry/HealthTelemetry.h"

#include "core/UserDefaults.h"
#include "telemetry/Telemetry.h"

#include <cmath>

namespace orvelle::telemetry {

HealthTelemetry::HealthTelemetry(Telemetry& telemetry, UserDefaults& defaults, Clock& clock,
                                       platform::DiagnosticSource* diagnostics, QObject* parent)
    : QObject(parent), telemetry_(telemetry), defaults_(defaults), clock_(clock), diagnostics_(diagnostics) {}

void HealthTelemetry::start() {
    if (const auto record = defaults_.dictionary(sessionKey); record && !record->isEmpty()) {
        const QVariant started = record->value(QStringLiteral("started_at"));
        // The type is checked instead of converted, so a text such as "2025-01-01" gives no
        // previous run. A screen of the wrong type loses just the screen.
        if (started.typeId() == QMetaType::QDateTime && started.toDateTime().isValid()) {
            const QVariant screen = record->value(QStringLiteral("last_screen"));
            previousSession_ = Session{started.toDateTime().toUTC(),
                                       screen.typeId() == QMetaType::QString ? std::optional(screen.toString())
                                                                             : std::nullopt};
        }
    }
    // Replaces the whole map, so the earlier run's last_screen does not carry over into this one.
    defaults_.setDictionary(sessionKey, {{QStringLiteral("started_at"), clock_.wallNow()}});
    if (diagnostics_ && !subscribed_) {
        subscribed_ = true;
        diagnostics_->subscribe([this](const QList<platform::DiagnosticPayload>& payloads) { collect(payloads); });
    }
}

void HealthTelemetry::noteScreen(TelemetryScreen screen) {
    auto record = defaults_.dictionary(sessionKey);
    if (!record) return;
    record->insert(QStringLiteral("last_screen"), toString(screen));
    defaults_.setDictionary(sessionKey, *record);
}

void HealthTelemetry::collect(const QList<platform::DiagnosticPayload>& payloads) {
    QList<Crash> crashes;
    QList<qint64> hangs;
    for (const auto& payload : payloads) {
        for (const auto& c : payload.crashes)
            crashes.push_back({payload.timeStampEnd, c.exceptionType, c.signal,
                               c.appBuildVersion ? parseBuildNumber(*c.appBuildVersion) : std::nullopt});
        // Rounds halves away from zero, so 2.5 becomes 3. The bound lies just below the largest
        // qint64, about 9.22e18, because llround has no defined result beyond it or for NaN.
        for (const auto& h : payload.hangs)
            if (std::isfinite(h.durationSeconds) && std::abs(h.durationSeconds) < 9.0e18)
                hangs.push_back(std::llround(h.durationSeconds));
    }
    // The lists are copied into the call, so nothing refers to the payloads once the delivery has
    // returned, and Qt drops the call if this object is destroyed first.
    QMetaObject::invokeMethod(this, [this, crashes, hangs] { report(crashes, hangs); }, Qt::QueuedConnection);
}

void HealthTelemetry::report(const QList<Crash>& crashes, const QList<qint64>& hangSeconds) {
    for (const Crash& crash : crashes) {
        // Takes the previous run out as it is read, so a second crash carries neither screen nor
        // duration.
        const std::optional<Session> previous = std::exchange(previousSession_, std::nullopt);
        CrashReport r;
        if (previous) {
            if (previous->lastScreen) r.lastScreen = fromString<TelemetryScreen>(*previous->lastScreen);
            // Whole seconds, cut off: 59900 ms gives 59. A crash dated before the run began would
            // be negative and becomes 0.
            const qint64 ms = previous->startedAt.msecsTo(crash.at);
            r.sessionDurationSeconds = std::max<qint64>(0, ms / 1000);
        }
        r.exceptionType = crash.exceptionType;
        r.signal = crash.signal;
        r.appBuild = crash.appBuild;
        telemetry_.trackAt(TelemetryEvent::appCrashed(r, crash.at), crash.at, clock_.wallNow());
    }
    for (qint64 seconds : hangSeconds) errorOccurred(ErrorType::hang, ErrorCode::seconds(seconds), ErrorSeverity::warning);
}

void HealthTelemetry::errorOccurred(ErrorType type, const ErrorCode& code, ErrorSeverity severity) {
    // Severity is not part of the key, so a warning and an error with the same type and code share
    // one limit.
    const QString key = toString(type) + u':' + code.keyText();
    const QDateTime now = clock_.wallNow();
    if (const auto it = lastErrorReports_.constFind(key); it != lastErrorReports_.constEnd()) {
        // Also while the stored date lies ahead, after the clock went back.
        if (double(it->msecsTo(now)) / 1000.0 < errorReportInterval) return;
    }
    // Stored just when a report goes out; a suppressed repeat does not prolong the quiet time.
    lastErrorReports_.insert(key, now);
    telemetry_.track(TelemetryEvent::errorOccurred(type, code, severity));
}

}  // namespace orvelle::telemetry

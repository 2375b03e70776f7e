/*
 * Builds and starts a telemetry pipeline in one step and keeps a plain pointer to the recording
 * client it hands over, so that a test can drive the pipeline and then read what reached the
 * client.
 */
#pragma once

#include "telemetry/Telemetry.h"
#include "telemetry/testsupport/RecordingAnalyticsClient.h"

#include <QDateTime>

namespace orvelle::testing {

// The wall-clock moment telemetry tests start at.
inline QDateTime telemetryTestStart() { return QDateTime::fromMSecsSinceEpoch(1'760'000'000'000, Qt::UTC); }

// A started pipeline whose client records its calls.
struct RecordedTelemetry {
    RecordedTelemetry(Clock& clock, UserDefaults& defaults)
        : telemetry(clock, defaults, [this](const QString&) {
              auto c = std::make_unique<RecordingAnalyticsClient>();
              // The pipeline takes ownership, so this pointer is good only while the pipeline
              // keeps the client.
              client = c.get();
              return c;
          }) {
        telemetry.start(QStringLiteral("0123456789abcdef0123456789abcdef"));
    }

    QList<RecordingAnalyticsClient::Call> tracked(const QString& name) const {
        QList<RecordingAnalyticsClient::Call> out;
        for (const auto& c : client->ofKind("track"))
            if (c.name == name) out << c;
        return out;
    }

    // Declared before telemetry, so that its null initializer cannot overwrite what the factory
    // stores.
    RecordingAnalyticsClient* client = nullptr;
    telemetry::Telemetry telemetry;
};

}  // namespace orvelle::testing

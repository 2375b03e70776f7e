#pragma once

#include "identity/AuthStore.h"
#include "services/ConnectionsModel.h"

namespace orvelle {

struct TelemetryStack;

// The services' outcomes that product telemetry counts: how a sign-in that the user started ended, and
// how a connector's connection went.
class OutcomeTelemetry {
public:
    OutcomeTelemetry(TelemetryStack& telemetry, ConnectionsModel& connections)
        : telemetry_(telemetry), connections_(connections) {}

    // Reported only while a sign-in method is pending; a failure keeps the method for the next try.
    void signInOutcome(const AuthStore::SignInOutcome& outcome);
    void connectorOutcome(const QString& tool, const ConnectionsModel::Outcome& outcome);

private:
    TelemetryStack& telemetry_;
    ConnectionsModel& connections_;
};

}  // namespace orvelle

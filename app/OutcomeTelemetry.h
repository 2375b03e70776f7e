#pragma once

#include "identity/AuthStore.h"
#include "services/ConnectionsModel.h"

namespace orvelle::telemetry { struct TelemetryStack; }
namespace orvelle::app {


// The services' outcomes that product telemetry counts: how a sign-in that the user started ended, and
// how a connector's connection went.
class OutcomeTelemetry {
public:
    OutcomeTelemetry(telemetry::TelemetryStack& telemetry, services::ConnectionsModel& connections)
        : telemetry_(telemetry), connections_(connections) {}

    // Reported only while a sign-in method is pending; a failure keeps the method for the next try.
    void signInOutcome(const identity::AuthStore::SignInOutcome& outcome);
    void connectorOutcome(const QString& tool, const services::ConnectionsModel::Outcome& outcome);

private:
    telemetry::TelemetryStack& telemetry_;
    services::ConnectionsModel& connections_;
};

}  // namespace orvelle::app

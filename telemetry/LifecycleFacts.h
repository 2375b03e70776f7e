#pragma once

#include "services/LifecycleFactsClient.h"

#include <QList>
#include <QObject>

#include <optional>

namespace orvelle::telemetry {

// Milestones of a user's first run, told to the control plane apart from the product analytics. Facts
// recorded before the client exists wait (20 at most, in memory only); each fact is posted once, without
// retry, and recording never waits for the network. Main thread.
class LifecycleFacts final : public QObject {
    Q_OBJECT
public:
    using Fact = services::LifecycleFactsClient::Fact;
    static constexpr int maximumPending = 20;

    using QObject::QObject;

    void setClient(services::LifecycleFactsClient client) { client_.emplace(std::move(client)); }
    const std::optional<services::LifecycleFactsClient>& client() const { return client_; }
    const QList<Fact>& pending() const { return pending_; }

    void record(const Fact& fact);
    // Sends what waited, oldest first; nothing while there is no client.
    void start();


private:
    std::optional<services::LifecycleFactsClient> client_;
    QList<Fact> pending_;
};

}  // namespace orvelle::telemetry

#pragma once

#include "services/LifecycleFactsClient.h"

#include <QList>
#include <QObject>

#include <optional>

namespace orvelle {

// Milestones of a user's first run, told to the control plane apart from the product analytics. Facts
// recorded before the client exists wait (20 at most, in memory only); each fact is posted once, without
// retry, and recording never waits for the network. Main thread.
class LifecycleFacts final : public QObject {
    Q_OBJECT
public:
    using Fact = LifecycleFactsClient::Fact;
    static constexpr int maximumPending = 20;

    using QObject::QObject;

    void setClient(LifecycleFactsClient client) { client_.emplace(std::move(client)); }
    const std::optional<LifecycleFactsClient>& client() const { return client_; }
    const QList<Fact>& pending() const { return pending_; }

    void record(const Fact& fact);
    // Sends what waited, oldest first; nothing while there is no client.
    void start();


private:
    std::optional<LifecycleFactsClient> client_;
    QList<Fact> pending_;
};

}  // namespace orvelle

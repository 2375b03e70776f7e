#include "telemetry/LifecycleFacts.h"

namespace orvelle::telemetry {

void LifecycleFacts::record(const Fact& fact) {
    if (!client_) {
        if (pending_.size() < maximumPending) pending_.push_back(fact);
        return;
    }
    // The post runs by itself; its outcome (and a failure's entry in the error log) is the client's.
    client_->send(fact);
}

void LifecycleFacts::start() {
    if (!client_) return;
    const QList<Fact> waiting = std::exchange(pending_, {});
    for (const Fact& fact : waiting) record(fact);
}

}  // namespace orvelle::telemetry

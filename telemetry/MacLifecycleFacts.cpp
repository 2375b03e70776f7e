#include "telemetry/MacLifecycleFacts.h"

#include <atomic>

namespace orvelle {

namespace {
std::atomic<MacLifecycleFacts*> sharedFacts{nullptr};
}

MacLifecycleFacts::~MacLifecycleFacts() {
    MacLifecycleFacts* self = this;
    sharedFacts.compare_exchange_strong(self, nullptr);
}

MacLifecycleFacts& MacLifecycleFacts::shared() {
    if (MacLifecycleFacts* f = sharedFacts.load()) return *f;
    static MacLifecycleFacts idle;
    return idle;
}

void MacLifecycleFacts::setShared(MacLifecycleFacts* facts) { sharedFacts.store(facts); }

void MacLifecycleFacts::record(const Fact& fact) {
    if (!client_) {
        if (pending_.size() < maximumPending) pending_.push_back(fact);
        return;
    }
    // The post runs by itself; its outcome (and a failure's entry in the error log) is the client's.
    client_->send(fact);
}

void MacLifecycleFacts::start() {
    if (!client_) return;
    const QList<Fact> waiting = std::exchange(pending_, {});
    for (const Fact& fact : waiting) record(fact);
}

}  // namespace orvelle

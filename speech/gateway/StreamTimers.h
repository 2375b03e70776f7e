#pragma once

#include "core/Clock.h"
#include "speech/gateway/AsioAwait.h"

#include <QObject>

namespace orvelle::speech::gateway {

// Sleeps of the gateway stream's tasks, on the injected clock. The clock's timers live on the thread of
// `context` (the application's main thread); the sleeping task resumes on its own executor.
class StreamTimers {
public:
    StreamTimers(Clock& clock, QObject* context) : clock_(clock), context_(context) {}

    // Returns after `delay`; a cancelled task's sleep ends with operation_aborted.
    awaitable<void> sleep(Duration delay) const;
    awaitable<void> sleep(double seconds) const;

    QObject* context() const { return context_; }
    Clock& clock() const { return clock_; }

private:
    Clock& clock_;
    QObject* context_;
};

}  // namespace orvelle::speech::gateway

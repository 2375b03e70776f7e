#pragma once

#include "core/AsyncStream.h"
#include "core/SharedState.h"

#include <QString>

#include <memory>

namespace orvelle::platform {

using Signal = SharedStateChangeSignal;

// A named cross-process notification that carries nothing but "something changed".
class SignalSource {
public:
    virtual ~SignalSource() = default;
    virtual const QString& name() const = 0;
    virtual void post() = 0;
    // A new stream per call, one element per delivery; a stream that cannot be registered ends at once.
    // Its deliveries arrive on the thread that called subscribe().
    virtual AsyncStream<Signal>::Ptr subscribe() = 0;
};

// The notification as a signal on the user's session bus (any process of the same user can post it).
std::shared_ptr<SignalSource> makeSessionBusSignalSource(const QString& name);

}  // namespace orvelle::platform

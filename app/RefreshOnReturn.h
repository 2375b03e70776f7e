#pragma once

#include "platform/SystemEvents.h"

#include <QObject>

#include <memory>

namespace orvelle::identity { class AuthStore; }
namespace orvelle::updates { class RequiredUpdate; }
namespace orvelle::services { class StatsModel; }
namespace orvelle::storage { class HistorySyncCoordinator; }
namespace orvelle::app {



// What is brought up to date when the user comes back to the application, the machine wakes or the
// network returns: a kept update prompt, the synchronised history, the session check and the figures.
// Main thread.
class RefreshOnReturn : public QObject {
    Q_OBJECT
public:
    struct Services {
        identity::AuthStore& auth;
        services::StatsModel& stats;
        updates::RequiredUpdate& requiredUpdate;
        storage::HistorySyncCoordinator& historySync;
    };

    // `wakeWatch`: the machine's wake reports, kept here; none: no wake reactions.
    RefreshOnReturn(Services services, std::unique_ptr<platform::WakeWatch> wakeWatch, QObject* parent = nullptr);
    ~RefreshOnReturn() override;

    // The application became the active one, or the machine woke.
    void activated();
    // The network became usable after having been unusable.
    void networkReturned();

private:
    bool isSignedIn() const;

    Services s_;
    std::unique_ptr<platform::WakeWatch> wakeWatch_;
};

}  // namespace orvelle::app

#pragma once

#include "core/Clock.h"
#include "platform/SystemEvents.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateCheckSchedule.h"
#include "updates/UpdatePolicy.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::updates {

// Keeps the application's view of the latest version current: runs the latest-version check on five
// occasions (start, a repeating timer, wake, network back, end of a dictation), never while the user
// dictates, never two at once, and not again within the debounce.
class UpdateWatcher : public QObject {
    Q_OBJECT
public:
    // Where wake and network reports come from; the application passes the system's, tests their own.
    struct Triggers {
        std::function<std::unique_ptr<platform::WakeWatch>()> wake;
        std::function<std::unique_ptr<platform::NetworkPathWatch>()> network;

        static Triggers system();
    };

    UpdateWatcher(UpdateCheck check, UpdateCheckSchedule schedule, std::function<DictationActivity()> dictation,
                  Clock& clock, std::function<void(UpdateDecision)> onDecision, Triggers triggers,
                  QObject* parent = nullptr);
    ~UpdateWatcher() override;

    void start();
    void stop();
    void poll(UpdateCheckTrigger trigger);
    void noteDictationFinished() { poll(UpdateCheckTrigger::dictationFinished); }

    // A decision the application could not apply because the user was dictating. It is handed back at the
    // end of the dictation, and that dictation's own poll then ignores the debounce.
    void holdDecision(const UpdateDecision& decision);

    bool isStarted() const { return timer_.active(); }
    bool isChecking() const { return inFlight_; }
    const std::optional<QDateTime>& lastChecked() const { return lastChecked_; }
    const UpdateCheck& check() const { return check_; }

private:
    void pathChanged(bool usable);

    UpdateCheck check_;
    UpdateCheckSchedule schedule_;
    std::function<DictationActivity()> dictation_;
    Clock& clock_;
    std::function<void(UpdateDecision)> onDecision_;
    Triggers triggers_;

    std::optional<QDateTime> lastChecked_;
    TimerHandle timer_;
    std::unique_ptr<platform::WakeWatch> wakeWatch_;
    std::unique_ptr<platform::NetworkPathWatch> pathWatch_;
    bool inFlight_ = false;
    bool wasReachable_ = true;
    std::optional<UpdateDecision> held_;
};

}  // namespace orvelle::updates

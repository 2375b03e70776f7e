/*
 * Turns the launch, the repeating timer, wake and network reports and the end of a dictation into
 * calls of poll(), which decides whether a latest-version check runs. start() arms the timer and
 * the watches before its launch poll; stop() drops them but leaves a running check to deliver its
 * answer. inFlight_ and lastChecked_ carry over from poll to poll, and answers reach the
 * application through onDecision_.
 */
#include "updates/UpdateWatcher.h"

#include "updates/UpdatesLog.h"

#include <QPointer>

namespace orvelle::updates {

UpdateWatcher::Triggers UpdateWatcher::Triggers::system() {
    return {
        .wake = [] { return platform::makeLogindWakeWatch(); },
        .network = [] { return platform::makeQtNetworkPathWatch(); },
    };
}

UpdateWatcher::UpdateWatcher(UpdateCheck check, UpdateCheckSchedule schedule,
                             std::function<DictationActivity()> dictation, Clock& clock,
                             std::function<void(UpdateDecision)> onDecision, Triggers triggers, QObject* parent)
    : QObject(parent),
      check_(std::move(check)),
      schedule_(schedule),
      dictation_(std::move(dictation)),
      clock_(clock),
      onDecision_(std::move(onDecision)),
      triggers_(std::move(triggers)) {}

UpdateWatcher::~UpdateWatcher() = default;

void UpdateWatcher::start() {
    // Without this a second call would replace the watches and send another launch poll.
    if (timer_.active()) return;
    const auto period = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(schedule_.interval));
    timer_ = clock_.every(period, this, [this] { poll(UpdateCheckTrigger::interval); });
    // An empty factory or a null watch leaves that trigger out; the others still work.
    if (triggers_.wake) {
        wakeWatch_ = triggers_.wake();
        if (wakeWatch_)
            connect(wakeWatch_.get(), &platform::WakeWatch::didWake, this, [this] { poll(UpdateCheckTrigger::wake); });
    }
    if (triggers_.network) {
        pathWatch_ = triggers_.network();
        // Queued: the report may come from inside the monitor's own call stack; the watcher acts on it
        // from its own turn of the event loop.
        if (pathWatch_)
            connect(pathWatch_.get(), &platform::NetworkPathWatch::pathChanged, this,
                    [this](bool usable) { pathChanged(usable); }, Qt::QueuedConnection);
    }
    ORV_LOG(updates) << "update watcher started, polling " << check_.settings().latestURL().toString(QUrl::FullyEncoded);
    poll(UpdateCheckTrigger::launch);
}

void UpdateWatcher::stop() {
    timer_.cancel();
    pathWatch_.reset();
    wakeWatch_.reset();
}

void UpdateWatcher::pathChanged(bool usable) {
    // Only a change from unusable to usable polls. wasReachable_ begins as true, so a first report
    // of a usable network adds nothing to the launch poll.
    if (usable && !wasReachable_) poll(UpdateCheckTrigger::networkReachable);
    wasReachable_ = usable;
}

void UpdateWatcher::holdDecision(const UpdateDecision& decision) { held_ = decision; }

void UpdateWatcher::poll(UpdateCheckTrigger trigger) {
    const DictationActivity activity = dictation_ ? dictation_() : DictationActivity::idle();
    // A decision held back during the dictation goes to the application as soon as the dictation ends,
    // even while a check is running.
    const bool releasesHeld = trigger == UpdateCheckTrigger::dictationFinished && held_ && !activity.isDictating;
    if (releasesHeld) {
        // held_ is emptied before the callback runs, so a decision that the callback holds again
        // is kept.
        const UpdateDecision decision = *std::exchange(held_, std::nullopt);
        if (onDecision_) onDecision_(decision);
    }
    if (inFlight_) return;
    const QDateTime now = clock_.wallNow();
    // Dictation blocks even a launch poll; releasing a held decision skips only the schedule.
    if (activity.isDictating ||
        (!releasesHeld && !schedule_.shouldCheck(trigger, lastChecked_, activity.isDictating, now))) {
        ORV_LOG_DEBUG(updates) << "poll skipped: " << toString(trigger);
        return;
    }
    // Stamped when the check begins, so a failed check counts for the debounce too.
    lastChecked_ = now;
    inFlight_ = true;
    QPointer<UpdateWatcher> self(this);
    check_.run().then(this, [self](UpdateDecision decision) {
        if (!self) return;
        // Cleared before the callback, which may therefore poll again.
        self->inFlight_ = false;
        ORV_LOG_DEBUG(updates) << "poll answered: " << toString(decision);
        if (self->onDecision_) self->onDecision_(decision);
    });
}

}  // namespace orvelle::updates

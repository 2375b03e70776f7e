/*
 * Takes in update decisions and updater stages, keeps the latest of each for the badge, and passes
 * them on to the required-update state. A decision that arrives during dictation goes back to the
 * watcher before anything here changes, and dictationEnded() tells the watcher when the dictation
 * is over. Signals fire only on a change, but an applied decision or a stage is forwarded even
 * when it repeats.
 */
#include "app/UpdateController.h"

#include "app/AppLog.h"
#include "core/Clock.h"
#include "updates/AppUpdater.h"
#include "updates/RequiredUpdate.h"
#include "updates/UpdateNotice.h"
#include "updates/UpdateWatcher.h"

#include <QPointer>

namespace orvelle::app {

UpdateController::UpdateController(Services services, QObject* parent) : QObject(parent), s_(services) {}

// With no activity source set this reports idle, so decisions apply at once.
updates::DictationActivity UpdateController::dictationActivity() const {
    return dictationActivity_ ? dictationActivity_() : updates::DictationActivity::idle();
}

void UpdateController::applyDecision(const updates::UpdateDecision& decision) {
    if (dictationActivity().isDictating) {
        // Kept, not dropped: the end of the dictation hands it back (a required update must not wait for
        // the next timer).
        ORV_LOG_DEBUG(appStrip) << "decision held: the user is dictating";
        s_.watcher.holdDecision(decision);
        return;
    }
    if (lastDecision_ != decision) {
        lastDecision_ = decision;
        emit lastDecisionChanged();
    }
    // Comes before the early return so that a decision of none is noted too.
    s_.requiredUpdate.noteDecision(decision);
    if (decision.isNone()) {
        ORV_LOG_DEBUG(appStrip) << "no update to offer";
        return;
    }
    const updates::UpdateOffer& offer = *decision.offer();
    updates::UpdateNotice::recordFirstSeen(offer.version, s_.clock.wallNow(), s_.defaults);
    ORV_LOG(appStrip) << (decision.isRequired() ? "update required: " : "update available: ") << offer.version
                      << " build " << offer.buildNumber;
    s_.updater.checkInBackground();
}

void UpdateController::setStage(const updates::UpdateStage& stage) {
    if (stage_ != stage) {
        stage_ = stage;
        emit stageChanged();
    }
    // The action may be chosen after the updater is gone; the callback then does nothing.
    QPointer<updates::AppUpdater> updater(&s_.updater);
    s_.requiredUpdate.setStage(stage, [updater](updates::UpdateAction action) {
        if (updater) updater->userDriver().perform(action);
    });
}

void UpdateController::dictationEnded() {
    s_.watcher.noteDictationFinished();
}

// A failed stage counts only when it carries an offer: a failure without one shows no badge,
// unless the last decision still holds an update.
bool UpdateController::showsBadge() const {
    if (!lastDecision_.isNone()) return true;
    using K = updates::UpdateStage::Kind;
    if (stage_.is(K::found) || stage_.is(K::readyToRelaunch)) return true;
    return stage_.is(K::failed) && stage_.offer().has_value();
}

}  // namespace orvelle::app

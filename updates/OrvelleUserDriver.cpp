/*
 * Translates the updater's callbacks into one UpdateStage for the interface, and the user's
 * actions back into the replies the updater waits for. Callbacks store their reply,
 * acknowledgement or cancellation and then set a stage; perform() picks the stored function that
 * fits the stage. The offer in flight is remembered across download and extraction, so that later
 * stages can still name it. dismissInstallation() ends a cycle by clearing all of this.
 */
#include "updates/OrvelleUserDriver.h"

#include "updates/UpdatesLog.h"
#include "core/BuildNumber.h"

#include <limits>

namespace orvelle::updates {
namespace {
// Lengths arrive unsigned but stages hold signed counts; a value above the signed maximum would
// turn negative if merely cast.
qint64 clampToSigned(quint64 v) {
    return v > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(v);
}
}  // namespace

UpdateOffer OrvelleUserDriver::offer(const platform::UpdateFeedItem& item) {
    // A version that is not a build number gives build 0, and a missing description gives an empty
    // one.
    return {item.displayVersion, parseBuildNumber(item.version).value_or(0), item.description.value_or(QString())};
}

QString OrvelleUserDriver::failureMessage(const platform::UpdaterError& error) {
    namespace code = platform::UpdaterErrorCode;
    switch (error.code) {
    case code::noSpace: return QStringLiteral("There is not enough disk space to install the update.");
    case code::notConnected:
    case code::connectionLost:
        return QStringLiteral("The update could not be downloaded. Check your connection and try again.");
    case code::timedOut: return QStringLiteral("The download timed out. Try again.");
    default: return error.description;
    }
}

void OrvelleUserDriver::setStage(const UpdateStage& stage) {
    // Repeating the current stage neither logs nor calls the handler.
    if (stage == stage_) return;
    stage_ = stage;
    ORV_LOG_DEBUG(updates) << "update stage: " << toString(stage_);
    if (onStage_) onStage_(stage_);
}

void OrvelleUserDriver::answerChoice(platform::UpdateUserChoice choice) {
    // The stored function is emptied before it is called, so it runs at most once, and a new reply
    // stored during the call is not wiped afterwards.
    if (auto fn = std::exchange(choiceReply_, nullptr)) fn(choice);
}

void OrvelleUserDriver::answerAcknowledgement() {
    if (auto fn = std::exchange(acknowledgement_, nullptr)) fn();
}

void OrvelleUserDriver::acknowledge() { answerAcknowledgement(); }

void OrvelleUserDriver::cancel() {
    if (auto fn = std::exchange(cancellation_, nullptr)) fn();
    setStage(UpdateStage::idle());
}

void OrvelleUserDriver::requestPermission(std::function<void(platform::UpdatePermissionResponse)> reply) {
    // Answers no to both questions at once, without showing anything to the user.
    if (reply) reply({false, false});
}

void OrvelleUserDriver::userInitiatedCheckStarted(std::function<void()> cancellation) {
    cancellation_ = std::move(cancellation);
    setStage(UpdateStage::checking());
}

void OrvelleUserDriver::updateFound(const platform::UpdateFeedItem& item, platform::UpdateItemState state,
                                    std::function<void(platform::UpdateUserChoice)> reply) {
    const UpdateOffer found = offer(item);
    choiceReply_ = std::move(reply);
    // Kept apart from the stage, because the downloading and extracting stages carry no offer.
    inFlight_ = InFlight{found, item.critical};
    // An update already downloaded or being installed needs only the restart, so the offer to
    // download is skipped.
    if (state == platform::UpdateItemState::downloaded || state == platform::UpdateItemState::installing)
        setStage(UpdateStage::readyToRelaunch(found, item.critical));
    else
        setStage(UpdateStage::found(found, item.critical));
}

void OrvelleUserDriver::releaseNotesFailed(const platform::UpdaterError& error) {
    ORV_LOG_DEBUG(updates) << "release notes did not download: " << error.description;
}

void OrvelleUserDriver::updateNotFound(const platform::UpdaterError&, std::function<void()> acknowledgement) {
    acknowledgement_ = std::move(acknowledgement);
    // A check the user started keeps its acknowledgement until the result has been read. In other
    // stages nothing is shown, so the updater is answered at once.
    if (stage_.is(UpdateStage::Kind::checking)) {
        setStage(UpdateStage::upToDate());
        return;
    }
    setStage(UpdateStage::idle());
    answerAcknowledgement();
}

void OrvelleUserDriver::updaterFailed(const platform::UpdaterError& error, std::function<void()> acknowledgement) {
    acknowledgement_ = std::move(acknowledgement);
    // The failure overtakes the open question, so a later action must not answer it.
    choiceReply_ = nullptr;
    std::optional<UpdateOffer> failedOffer;
    // The offer in flight comes first; without one, a stage that was waiting for the user may
    // still supply it for the retry.
    if (inFlight_) failedOffer = inFlight_->offer;
    else if (stage_.needsUser()) failedOffer = stage_.offer();
    const bool required = inFlight_ && inFlight_->required;
    setStage(UpdateStage::failed(failureMessage(error), failedOffer, required));
}

void OrvelleUserDriver::downloadStarted(std::function<void()> cancellation) {
    cancellation_ = std::move(cancellation);
    // Reset for each download, or a second one would start with the bytes of the first.
    received_ = 0;
    expectedLength_ = 0;
    setStage(UpdateStage::downloading(0, 0));
}

void OrvelleUserDriver::downloadExpectedLength(quint64 length) {
    expectedLength_ = clampToSigned(length);
    setStage(UpdateStage::downloading(received_, expectedLength_));
}

void OrvelleUserDriver::downloadReceived(quint64 length) {
    const qint64 add = clampToSigned(length);
    // Tests the room left before adding, because signed overflow is undefined. With 10 below the
    // maximum and 25 arriving, the count stops at the maximum.
    received_ = received_ > std::numeric_limits<qint64>::max() - add ? std::numeric_limits<qint64>::max()
                                                                      : received_ + add;
    setStage(UpdateStage::downloading(received_, expectedLength_));
}

void OrvelleUserDriver::extractionStarted() {
    // The download's cancellation no longer applies; cancel() from here on only returns the stage
    // to idle.
    cancellation_ = nullptr;
    setStage(UpdateStage::extracting(0));
}

void OrvelleUserDriver::extractionProgress(double fraction) { setStage(UpdateStage::extracting(fraction)); }

void OrvelleUserDriver::readyToInstallAndRelaunch(std::function<void(platform::UpdateUserChoice)> reply) {
    choiceReply_ = std::move(reply);
    // Without a remembered offer the stage still appears, with an empty offer that is not
    // required.
    if (inFlight_) setStage(UpdateStage::readyToRelaunch(inFlight_->offer, inFlight_->required));
    else setStage(UpdateStage::readyToRelaunch(UpdateOffer{}, false));
}

void OrvelleUserDriver::installing(bool, std::function<void()>) { setStage(UpdateStage::installing()); }

void OrvelleUserDriver::installedAndRelaunched(bool, std::function<void()> acknowledgement) {
    acknowledgement_ = nullptr;
    if (acknowledgement) acknowledgement();
    setStage(UpdateStage::idle());
}

void OrvelleUserDriver::dismissInstallation() {
    choiceReply_ = nullptr;
    acknowledgement_ = nullptr;
    cancellation_ = nullptr;
    inFlight_.reset();
    readyInstall_ = nullptr;
    relaunchWasRequested_ = false;
    setStage(UpdateStage::idle());
}

void OrvelleUserDriver::readyToInstall(const UpdateOffer& offer, bool required, std::function<void()> install) {
    // This install runs through readyInstall_, so a reply left from an earlier question must not
    // compete with it.
    choiceReply_ = nullptr;
    inFlight_ = InFlight{offer, required};
    readyInstall_ = std::move(install);
    setStage(UpdateStage::readyToRelaunch(offer, required));
}

void OrvelleUserDriver::runInstall() {
    setStage(UpdateStage::installing());
    // Kept until the cycle is dismissed, so that no other check starts meanwhile.
    const auto install = readyInstall_;
    if (install) install();
}

// The order of the cases matters: a failure is retried first, then a ready restart, then a stored
// install, then an open question. Only a dismissal with none of these pending falls through to the
// end.
void OrvelleUserDriver::perform(UpdateAction action) {
    const bool install = action == UpdateAction::install;
    if (stage_.is(UpdateStage::Kind::failed) && install) {
        ORV_LOG(updates) << "retrying the update after a failure";
        // The failed cycle is acknowledged before the retry handler runs, so the old cycle has its
        // answer before a new one is asked for.
        answerAcknowledgement();
        setStage(UpdateStage::idle());
        if (onRetry_) onRetry_();
        return;
    }
    if (stage_.is(UpdateStage::Kind::readyToRelaunch) && install) {
        // Marks the restart as the user's own wish, set before the install runs so that it is
        // already known during the call.
        relaunchWasRequested_ = true;
        if (readyInstall_) runInstall();
        else answerChoice(platform::UpdateUserChoice::install);
        return;
    }
    // Anything but install leaves the waiting update and its stage untouched, so it can still be
    // installed later.
    if (readyInstall_) {
        if (install) runInstall();
        return;
    }
    if (choiceReply_) {
        answerChoice(install ? platform::UpdateUserChoice::install : platform::UpdateUserChoice::dismiss);
        return;
    }
    if (!install) {
        answerAcknowledgement();
        setStage(UpdateStage::idle());
    }
}

}  // namespace orvelle::updates

/*
 * Sits between two sides that call each other: the updater calls the overrides and passes in
 * reply, acknowledgement or cancellation functions, and the application calls perform with the
 * user's choice. The driver keeps those functions, so a button press reaches the question that is
 * still open. Stages leave through one handler, which the tests expect to stay quiet when a stage
 * equals the one before. An update downloaded in the background comes in through readyToInstall
 * instead, with its own install function and no reply.
 */
#pragma once

#include "platform/UpdaterContract.h"
#include "updates/UpdateStage.h"

#include <functional>
#include <optional>

namespace orvelle::updates {

// Turns every report of the updater into an UpdateStage for the application, keeps the updater's open
// questions and answers them when the user acts. Main thread only.
class OrvelleUserDriver final : public platform::UpdaterUserDriver {
public:
    using StageHandler = std::function<void(const UpdateStage&)>;

    explicit OrvelleUserDriver(StageHandler onStage) : onStage_(std::move(onStage)) {}

    StageHandler onStage() const { return onStage_; }
    void setOnRetry(std::function<void()> fn) { onRetry_ = std::move(fn); }

    const UpdateStage& stage() const { return stage_; }
    bool relaunchWasRequested() const { return relaunchWasRequested_; }
    // Remains true after the install function has run; the tests expect dismissInstallation to
    // clear it.
    bool hasReadyInstall() const { return static_cast<bool>(readyInstall_); }
    // The updater reports quint64. A length beyond the signed range is expected to read back as
    // the largest qint64, not as a negative number.
    qint64 expectedLength() const { return expectedLength_; }
    qint64 received() const { return received_; }

    void perform(UpdateAction action);
    void readyToInstall(const UpdateOffer& offer, bool required, std::function<void()> install);
    void acknowledge();
    void cancel();

    static UpdateOffer offer(const platform::UpdateFeedItem& item);
    static QString failureMessage(const platform::UpdaterError& error);

    // The updater's reports.
    void requestPermission(std::function<void(platform::UpdatePermissionResponse)> reply) override;
    void userInitiatedCheckStarted(std::function<void()> cancellation) override;
    void updateFound(const platform::UpdateFeedItem& item, platform::UpdateItemState state,
                     std::function<void(platform::UpdateUserChoice)> reply) override;
    // Separately downloaded notes are dropped; an offer carries the text of the feed item.
    void releaseNotesDownloaded(const QByteArray&) override {}
    void releaseNotesFailed(const platform::UpdaterError& error) override;
    void updateNotFound(const platform::UpdaterError& error, std::function<void()> acknowledgement) override;
    void updaterFailed(const platform::UpdaterError& error, std::function<void()> acknowledgement) override;
    void downloadStarted(std::function<void()> cancellation) override;
    void downloadExpectedLength(quint64 length) override;
    void downloadReceived(quint64 length) override;
    void extractionStarted() override;
    void extractionProgress(double fraction) override;
    void readyToInstallAndRelaunch(std::function<void(platform::UpdateUserChoice)> reply) override;
    void installing(bool applicationTerminated, std::function<void()> retryTerminating) override;
    void installedAndRelaunched(bool relaunched, std::function<void()> acknowledgement) override;
    void bringToFront() override {}
    void dismissInstallation() override;

private:
    // Reports such as readyToInstallAndRelaunch or updaterFailed bring no feed item, so the offer
    // is kept here for the stages that must still name it.
    struct InFlight {
        UpdateOffer offer;
        bool required = false;
    };
    void setStage(const UpdateStage& stage);
    void answerChoice(platform::UpdateUserChoice choice);
    void answerAcknowledgement();
    void runInstall();

    StageHandler onStage_;
    UpdateStage stage_ = UpdateStage::idle();
    std::function<void(platform::UpdateUserChoice)> choiceReply_;
    std::function<void()> acknowledgement_;
    std::function<void()> cancellation_;
    std::optional<InFlight> inFlight_;
    bool relaunchWasRequested_ = false;
    std::function<void()> readyInstall_;
    qint64 expectedLength_ = 0;
    qint64 received_ = 0;
    std::function<void()> onRetry_;
};

}  // namespace orvelle::updates

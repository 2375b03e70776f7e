/*
 * Deletes the user's data on the service first and on this side only after the service confirms,
 * so a refusal leaves everything as it was. deleteEverything() sends the request,
 * serviceAnswered() clears the histories and privacy grants and publishes the result, and finish()
 * signs out, clears the onboarding flag and relaunches. Between the result and finish(),
 * owesFinish_ marks the sign-out as still due; settleOnQuit() then does it if the application
 * quits early.
 */
#include "settingsmodels/DeleteEverythingModel.h"

#include "core/Log.h"
#include "core/UserDefaults.h"

#include <QPointer>
#include <QProcess>

namespace orvelle::settingsmodels {

ORV_DECLARE_LOG(deleteEverything);
ORV_DEFINE_LOG(deleteEverything, "OrvelleMac.delete-everything")

DeleteEverythingModel::DeleteEverythingModel(Services services, UserDefaults& defaults, QObject* parent)
    : QObject(parent), services_(std::move(services)), defaults_(defaults) {}

// Cancels a request that is still out when the model goes away.
DeleteEverythingModel::~DeleteEverythingModel() { pending_.cancel(); }

void DeleteEverythingModel::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void DeleteEverythingModel::setConfirming(bool confirming) {
    if (isConfirming_ == confirming) return;
    isConfirming_ = confirming;
    emit isConfirmingChanged();
}

void DeleteEverythingModel::deleteEverything(const services::DeletionFeedback& feedback) {
    // A second call while a request is out is ignored, so only one deletion runs at a time; after
    // a failure it may be tried again.
    if (phase_.kind == Phase::Kind::working) return;
    setPhase(Phase::working());
    // The user whose data goes is the one signed in now; both removals use this id even if the
    // session changes while the request is out.
    const std::optional<QString> userID = services_.signedInUserID ? services_.signedInUserID() : std::nullopt;
    pending_ = services_.deleteOnService(feedback);
    pending_.then(this, [this, userID](bool deleted) { serviceAnswered(deleted, userID); });
}

void DeleteEverythingModel::serviceAnswered(bool deleted, const std::optional<QString>& userID) {
    pending_ = {};
    if (!deleted) {
        ORV_LOG_ERROR(deleteEverything) << "delete refused \u2014 nothing was removed, here or on the service";
        setPhase(Phase::failed(refusedText));
        return;
    }
    if (services_.reportAccountDeleted) services_.reportAccountDeleted();
    // Both start as true, so with nobody signed in, or with a hook left unset, there was nothing
    // to remove and the result reports no failure.
    bool cloud = true;
    bool local = true;
    if (userID) {
        cloud = services_.deleteCloudHistory ? services_.deleteCloudHistory(*userID) : true;
        local = services_.removeLocalHistory ? services_.removeLocalHistory(*userID) : true;
        if (!local) ORV_LOG_ERROR(deleteEverything) << "the service deleted its copy; this device's history would not clear";
    }
    if (services_.resetPrivacyGrants) services_.resetPrivacyGrants();
    // Set before the phase is announced, so that a quit triggered by a phaseChanged() listener
    // still finds the sign-out owed.
    owesFinish_ = true;
    setPhase(Phase::done(local, cloud));
}

QString DeleteEverythingModel::doneText(bool localHistoryRemoved, bool cloudHistoryRemoved) {
    QString text = localHistoryRemoved
                       ? QStringLiteral("Everything held about you was deleted, and this device's history with it.")
                       : QStringLiteral("Everything held about you was deleted. This device's history could not be removed.");
    // Added to either opening sentence: with the local history removed and the synced one not, the
    // text reports the local success and then this exception.
    if (!cloudHistoryRemoved)
        text += QStringLiteral(" Your synced history could not be reached; you can remove it from your sync folder.");
    text += QStringLiteral(" Connected Google accounts stay granted until you revoke them in your");
    text += QStringLiteral(" Google settings. Orvelle restarts when you close this.");
    return text;
}

std::optional<QString> DeleteEverythingModel::resultText() const {
    switch (phase_.kind) {
    case Phase::Kind::failed: return phase_.message;
    case Phase::Kind::done: return doneText(phase_.localHistoryRemoved, phase_.cloudHistoryRemoved);
    case Phase::Kind::idle:
    case Phase::Kind::working: return std::nullopt;
    }
    return std::nullopt;
}

void DeleteEverythingModel::finish() {
    // Cleared first, so that the quit at the end of this path does not make settleOnQuit() end the
    // session a second time.
    owesFinish_ = false;
    auto afterSignOut = [this] {
        defaults_.remove(onboardingCompleteKey);
        ORV_LOG(deleteEverything) << "signed out and onboarding flag cleared";
        // An unset scheduler counts as a failure with an empty message.
        const auto scheduled = services_.scheduleRelaunch ? services_.scheduleRelaunch()
                                                          : std::expected<void, QString>(std::unexpected(QString()));
        // Without a relaunch in place the application stays open, since quitting would leave the
        // user with nothing running.
        if (!scheduled) {
            ORV_LOG_ERROR(deleteEverything) << "relaunch could not be scheduled: " << scheduled.error();
            return;
        }
        ORV_LOG(deleteEverything) << "relaunching after delete-all";
        if (services_.quit) services_.quit();
    };
    if (!services_.signOut) return afterSignOut();
    // Sign-out may finish after this model is destroyed; afterSignOut uses this, so it runs only
    // while the guarded pointer is still set.
    QPointer<DeleteEverythingModel> self(this);
    services_.signOut([self, afterSignOut] {
        if (self) afterSignOut();
    });
}

void DeleteEverythingModel::settleOnQuit() {
    if (!owesFinish_) return;
    owesFinish_ = false;
    // Uses endSessionNow and not signOut, whose completion callback might come too late during a
    // quit. No relaunch is scheduled here.
    if (services_.endSessionNow) services_.endSessionNow();
    defaults_.remove(onboardingCompleteKey);
    ORV_LOG(deleteEverything) << "quitting before the result was read: signed out and onboarding flag cleared";
}

RelaunchCommand relaunchCommand(qint64 pid, const QString& program) {
    // Waits for the old process to end before starting the new one: kill -0 only tests that the
    // pid exists, and 200 tries 0.05 s apart give up after about 10 s and start the program
    // anyway.
    static const QString script = QStringLiteral(
        "n=0; while kill -0 \"$1\" 2>/dev/null && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done; exec \"$2\"");
    // After -c and the script, "sh" fills $0, the pid $1 and the program $2. Passing the path as
    // an argument, outside the script text, keeps spaces and quotes in it harmless.
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), script, QStringLiteral("sh"), QString::number(pid), program}};
}

std::expected<void, QString> relaunchAfterDeleteAll(qint64 pid, const QString& program) {
    const RelaunchCommand command = relaunchCommand(pid, program);
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Success means that the waiting shell was started; whether the program itself later starts is
    // not known here.
    if (!process.startDetached()) return std::unexpected(process.errorString());
    return {};
}

}  // namespace orvelle::settingsmodels

#pragma once

#include "core/Async.h"
#include "services/DeletionFeedback.h"

#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::settingsmodels {


// Deletes everything held about the user: the account on the service (with the survey answer), then
// what this machine holds (cloud history, the local history file), and tells the truth about each
// removal. `finish` signs out, forgets the finished onboarding and relaunches. Main thread.
class DeleteEverythingModel : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { done, failed, idle, working };
        Kind kind = Kind::idle;
        bool localHistoryRemoved = false;  // done
        bool cloudHistoryRemoved = false;  // done
        QString message;                   // failed

        static Phase done(bool local, bool cloud) { return {Kind::done, local, cloud, {}}; }
        static Phase failed(QString text) { return {Kind::failed, false, false, std::move(text)}; }
        static Phase idle() { return {}; }
        static Phase working() { return {Kind::working, false, false, {}}; }
        bool operator==(const Phase&) const = default;
    };

    // What the model acts through; the application wires the real services, tests give fakes.
    struct Services {
        // The DELETE of the persona with the answer; true when the service deleted the account.
        std::function<Async<bool>(const services::DeletionFeedback&)> deleteOnService;
        // Tracks the account-deleted event and flushes.
        std::function<void()> reportAccountDeleted;
        // The signed-in user's id, none when nobody is signed in.
        std::function<std::optional<QString>()> signedInUserID;
        // Whether the user's cloud history is gone.
        std::function<bool(const QString& userID)> deleteCloudHistory;
        // Whether the user's local history is gone.
        std::function<bool(const QString& userID)> removeLocalHistory;
        // Resets what the desktop granted the application; may be empty.
        std::function<void()> resetPrivacyGrants;
        // Signs out; calls its argument once settled.
        std::function<void(std::function<void()>)> signOut;
        // Ends the session on this machine at once, without waiting on the network: the process is going.
        std::function<void()> endSessionNow;
        // Schedules a new instance once this one has gone; the failure's description otherwise.
        std::function<std::expected<void, QString>()> scheduleRelaunch;
        // Ends this process.
        std::function<void()> quit;
    };

    static inline const QString refusedText = QStringLiteral(
        "Your data could not be deleted right now. Nothing was removed \u2014 try again in a moment.");
    static inline const QString onboardingCompleteKey = QStringLiteral("mac.onboarding.complete");

    DeleteEverythingModel(Services services, UserDefaults& defaults, QObject* parent = nullptr);
    ~DeleteEverythingModel() override;

    const Phase& phase() const { return phase_; }
    // The owner returns the phase to idle when the result was read.
    void setPhase(Phase phase);
    bool isConfirming() const { return isConfirming_; }
    void setConfirming(bool confirming);

    void deleteEverything(const services::DeletionFeedback& feedback);
    std::optional<QString> resultText() const;
    static QString doneText(bool localHistoryRemoved, bool cloudHistoryRemoved);
    void finish();
    // From a deletion that went through until `finish` runs: the account is gone but this machine may
    // still be signed in to it.
    bool owesFinish() const { return owesFinish_; }
    // The process quits before the result was read: the session ends here at once and the next start
    // runs onboarding, as after `finish`, but nothing relaunches.
    void settleOnQuit();

signals:
    void phaseChanged();
    void isConfirmingChanged();

private:
    void serviceAnswered(bool deleted, const std::optional<QString>& userID);

    Services services_;
    UserDefaults& defaults_;
    Phase phase_;
    bool isConfirming_ = false;
    bool owesFinish_ = false;
    Async<bool> pending_;
};

// The /bin/sh command that waits (at most 10 s, polling every 0.05 s) for the process `pid` to end and
// then starts `program`; the values are positional arguments, never part of the script text.
struct RelaunchCommand {
    QString program;
    QStringList arguments;
};
RelaunchCommand relaunchCommand(qint64 pid, const QString& program);
// Starts the command detached.
std::expected<void, QString> relaunchAfterDeleteAll(qint64 pid, const QString& program);

}  // namespace orvelle::settingsmodels

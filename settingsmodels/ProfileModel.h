#pragma once

#include "core/Clock.h"
#include "services/DeletionFeedback.h"
#include "settingsmodels/LoginItem.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace orvelle::speech { class Microphones; }
namespace orvelle { class TelemetryEvent; }
namespace orvelle { class UserDefaults; }
namespace orvelle::speech { struct AudioInputDevice; }
namespace orvelle::settingsmodels {

class DeleteEverythingModel;
class SpokenLanguages;
class Translation;

// The profile screen's state and actions: permission flags refreshed every 2 s while shown, launch at
// login, the sounds switch, the microphone choice, sign-out, account deletion and the language sheets.
// Services it reaches are handed in, so a test runs it against real files and fakes of the rest.
class ProfileModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds permissionInterval{2};

    struct Deletion {
        enum class Phase { idle, working, done, failed };
        // Deletes the account on the service and the local data; `done` gives the result sentence and
        // whether it succeeded.
        std::function<void(const services::DeletionFeedback&, std::function<void(bool ok, QString text)>)> deleteEverything;
        // After a confirmed deletion: sign out, forget onboarding, relaunch.
        std::function<void()> finish;

        // Through the application's deletion model, which must outlive every screen that uses it.
        static Deletion over(DeleteEverythingModel& model);
    };

    struct Services {
        UserDefaults& defaults;
        LoginItem& loginItem;
        SpokenLanguages& spokenLanguages;
        Translation& translation;
        speech::Microphones& microphones;
        std::function<void(const TelemetryEvent&)> track;
        std::function<bool()> microphoneGranted;
        std::function<bool()> accessibilityGranted;
        std::function<void(bool mic, bool accessibility)> observePermissions;  // settings context
        std::function<void()> forgetPermissions;
        std::function<void(std::function<void()> done)> signOut;
        Deletion deletion;
    };

    ProfileModel(Services services, Clock& clock, QObject* parent = nullptr);
    // A result of a deletion that went through and was never closed can no longer be shown: the
    // deletion finishes now.
    ~ProfileModel() override;

    bool micGranted() const { return micGranted_; }
    bool accessibilityGranted() const { return accessibilityGranted_; }
    bool launchesAtLogin() const { return launchesAtLogin_; }
    const std::optional<QString>& launchAtLoginProblem() const { return launchAtLoginProblem_; }
    bool dictationSoundsOn() const { return dictationSoundsOn_; }
    bool isSigningOut() const { return isSigningOut_; }
    bool isPickingLanguages() const { return isPickingLanguages_; }
    bool isPickingTranslation() const { return isPickingTranslation_; }
    bool isConfirmingDeletion() const { return isConfirmingDeletion_; }
    Deletion::Phase deletionPhase() const { return deletionPhase_; }
    // The result sentence while a finished deletion waits to be shown.
    const std::optional<QString>& deletionResult() const { return deletionResult_; }

    // The page is shown / goes away.
    void appear();
    void disappear();
    void refreshPermissions();

    void applyLaunchAtLogin(bool requested);
    // Registers or unregisters; the problem text on failure.
    std::optional<QString> setLaunchAtLogin(bool enabled);

    void setDictationSounds(bool on);
    void chooseMicrophone(const speech::AudioInputDevice& device);
    void beginSignOut();

    void confirmDeletion();
    void setConfirmingDeletion(bool confirming);
    void startDeletion(const services::DeletionFeedback& feedback);
    // The result alert closed.
    void deletionResultClosed();

    void editSpokenLanguages();
    void languagesSheetDismissed();
    void openTranslationPicker();
    void openTranslationPickerIfWanted();
    void translationSheetDismissed();

signals:
    void changed();

private:
    template <typename T>
    void assign(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        emit changed();
    }

    Services s_;
    Clock& clock_;
    TimerHandle tick_;
    bool micGranted_ = false;
    bool accessibilityGranted_ = false;
    bool launchesAtLogin_ = false;
    std::optional<QString> launchAtLoginProblem_;
    bool dictationSoundsOn_ = true;
    bool isSigningOut_ = false;
    bool isPickingLanguages_ = false;
    bool isPickingTranslation_ = false;
    bool isConfirmingDeletion_ = false;
    Deletion::Phase deletionPhase_ = Deletion::Phase::idle;
    std::optional<QString> deletionResult_;
};

}  // namespace orvelle::settingsmodels

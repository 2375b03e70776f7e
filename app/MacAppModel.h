#pragma once

#include "app/AppNotchWiring.h"
#include "core/BrowserReturn.h"
#include "core/Clock.h"
#include "core/UserDefaults.h"
#include "identity/AuthConfig.h"
#include "identity/AuthStore.h"
#include "identity/DefaultsLastKnownUser.h"
#include "input/shortcut/MacPushToTalk.h"
#include "platform/SystemEvents.h"
#include "screens/MacOpenLinks.h"
#include "services/AttributionClient.h"
#include "services/ConnectionsModel.h"
#include "services/PreferencesModel.h"
#include "services/StatsModel.h"
#include "settingsmodels/MacLanguageSync.h"
#include "settingsmodels/MacSpokenLanguages.h"
#include "settingsmodels/MacTranslation.h"
#include "updates/AppUpdater.h"
#include "updates/MacRequiredUpdate.h"
#include "updates/UpdateWatcher.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <expected>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle {

struct TelemetryStack;
class DictionaryService;

namespace dictation {
class AudioSystemPort;
class DesktopPort;
class GatewayPort;
class MacDictation;
}  // namespace dictation

class DeleteEverythingModel;
class MacMicrophones;
class SelectionReader;
class SelectionTypist;
class SystemPermissions;

namespace storage {
class HistorySyncCoordinator;
class HistoryStore;
}

// The application model: builds every long-lived service once, keeps it for the life of the process, wires
// their callbacks to its handlers, and switches the signed-in work on and off. Main thread.
class MacAppModel : public QObject {
    Q_OBJECT
public:
    // What the composition root picks for the process (tests pass their own).
    struct Dependencies {
        Clock& clock;
        UserDefaults& defaults;
        AuthRepository& repository;
        TelemetryStack& telemetry;
        MacRequiredUpdate& requiredUpdate;
        BrowserReturn& browserReturn;
        screens::MacOpenLinks& openLinks;
        // The focused application's selection and keyboard, for translating the selected text in place.
        SelectionReader& selectionReader;
        SelectionTypist& selectionTypist;
        AuthConfig authConfig;
        std::optional<qint64> currentBuild;
        // The updater behind AppUpdater; none where nothing is installed (a build folder, tests).
        AppUpdater::Factory updaterFactory;
        UpdateWatcher::Triggers updateTriggers;
        std::function<std::unique_ptr<platform::NetworkPathWatch>()> networkWatch;
        std::function<std::unique_ptr<platform::WakeWatch>()> wakeWatch;
        // The signed-in user's history synchronisation; none when the process has none.
        storage::HistorySyncCoordinator* historySync = nullptr;
        // A user's history store, through the process's one cache; none when it cannot be had.
        std::function<std::shared_ptr<storage::HistoryStore>(const QString& userID)> historyStoreFor;
        // Brings the application forward (activation, ignoring other applications) and tells whether it is
        // the active one.
        std::function<void()> activate;
        std::function<bool()> isApplicationActive;
        // Opens an address in the default browser (connect pages).
        std::function<Async<bool>(const QUrl&)> openInBrowser;
        // Brings the main window forward; none until the window exists.
        std::function<void()> showMainWindow;
        // The system-wide watch of the shortcut keys; none: no shortcut (tests of other parts).
        ModifierWatch* shortcutWatch = nullptr;
        // The dictation's microphone and focused application; without both there is no dictation controller
        // (tests of other parts).
        std::function<std::shared_ptr<dictation::AudioSystemPort>()> dictationAudio;
        std::function<std::shared_ptr<dictation::DesktopPort>()> dictationDesktop;
        // The transcription gateway over the given token source; none: the gateway stream at the configured
        // address.
        std::function<std::shared_ptr<dictation::GatewayPort>(std::shared_ptr<TokenProviding>)> dictationGateway;
        // The desktop's microphone and accessibility grants; none: nothing counts as granted.
        SystemPermissions* permissions = nullptr;
        // The sound server's microphones; none: the profile lists none.
        MacMicrophones* microphones = nullptr;
        // After an account deletion: a new instance once this one has gone, and the end of this one.
        std::function<std::expected<void, QString>()> scheduleRelaunch = {};
        std::function<void()> quit = {};
    };

    explicit MacAppModel(Dependencies d, QObject* parent = nullptr);
    ~MacAppModel() override;

    // The services.
    AuthStore& auth() { return *auth_; }
    AttributionClient& attribution() { return *attribution_; }
    PreferencesModel& settings() { return *settings_; }
    StatsModel& stats() { return *stats_; }
    ConnectionsModel& connections() { return *connections_; }
    Updating* updates() const { return updater_.get(); }
    AppUpdater* updater() const { return updater_.get(); }
    UpdateWatcher* updateWatcher() const { return updateWatcher_.get(); }
    MacSpokenLanguages& spokenLanguages() { return *spoken_; }
    MacTranslation& translation() { return *translation_; }
    MacLanguageSync& languageSync() { return *languageSync_; }
    TelemetryStack& telemetry() { return d_.telemetry; }
    MacPushToTalk* pushToTalk() const { return pushToTalk_.get(); }
    // The one dictation controller; none without its audio and desktop.
    dictation::MacDictation* dictation() const { return dictation_.get(); }
    // The strip over the dictation controller, on the given desktop; learned words go to `learnedWords`
    // (none: the signed-in user's dictionary on the control plane). Called once, right after construction;
    // nothing happens without a dictation controller.
    void attachNotch(const AppNotchDesktop& desktop, std::shared_ptr<DictionaryService> learnedWords = nullptr);
    AppNotchWiring* notch() const { return notch_.get(); }
    // Opens the strip expanded while the session runs and the strip is allowed.
    void showStripIfRunning() {
        if (notch_) notch_->showStripIfRunning();
    }
    UserDefaults& defaults() { return d_.defaults; }
    MacRequiredUpdate& requiredUpdate() { return d_.requiredUpdate; }
    std::shared_ptr<storage::HistoryStore> historyStore(const QString& userID) const {
        return d_.historyStoreFor ? d_.historyStoreFor(userID) : nullptr;
    }
    Clock& clock() { return d_.clock; }
    storage::HistorySyncCoordinator* historySync() const { return d_.historySync; }
    const QUrl& controlPlaneBase() const { return controlPlaneBase_; }
    QNetworkAccessManager* controlPlaneSession() const { return controlPlaneSession_; }
    SystemPermissions* permissions() const { return d_.permissions; }
    MacMicrophones* microphones() const { return d_.microphones; }
    // The account deletion of the profile screen: the service, then this machine's copies.
    DeleteEverythingModel& deleteEverything() { return *deleteEverything_; }

    // Observable state.
    const UpdateStage& updateStage() const { return updateStage_; }
    const UpdateDecision& lastUpdateDecision() const { return lastUpdateDecision_; }
    bool isRunning() const { return isRunning_; }
    bool isHotKeyAvailable() const { return isHotKeyAvailable_; }
    void setHotKeyAvailable(bool available);
    bool isNotchAvailable() const { return isNotchAvailable_; }
    void setNotchAvailable(bool available);
    // The menu-bar icon's badge: a decision is pending, or a stage offers something.
    bool showsUpdateBadge() const;
    // Whether the shortcut is seen system-wide while the session runs; false until the shortcut exists.
    bool isShortcutLive() const { return isRunning_ && pushToTalk_ && pushToTalk_->worksOutsideTheApp(); }

    // The shortcut: a press starts a dictation only while the session runs and the shortcut is allowed.
    void handleShortcutPress();
    void handleShortcutRelease(std::optional<double> heldFor);
    void handleShortcutLock();
    // What the shortcut drives; none until the dictation controller is wired.
    struct ShortcutTarget {
        std::function<void()> begin;
        std::function<void(std::optional<double>)> endUtterance;
        std::function<void()> lockHandsFree;
    };
    void setShortcutTarget(ShortcutTarget target) { shortcutTarget_ = std::move(target); }

    // The signed-in session and keeping it fresh.
    void setSessionActive(bool active);
    void refreshOnActivation();
    void networkBecameAvailable();

    // Updates.
    void applyUpdateDecision(const UpdateDecision& decision);
    void stageChanged(const UpdateStage& stage);
    // The end of a dictation: a decision held meanwhile is applied, and the watcher polls again.
    void dictationEnded();
    // What the update code sees of dictation; idle until the dictation controller is wired.
    DictationActivity dictationActivity() const;
    void setDictationActivity(std::function<DictationActivity()> activity) { dictationActivity_ = std::move(activity); }

    // Links of the application's scheme: screens of the main window, or returns from the browser.
    // The text form is the link exactly as the desktop gave it.
    void handleDeepLink(const QString& text);
    screens::MacOpenLinks& openLinks() { return d_.openLinks; }

    void openMainWindow();
    // Records of another installation were applied to the local history (synchronisation).
    void historyChangedElsewhere() { emit historyDidChange(); }

    // Handlers of the services' reports.
    void signInOutcome(const AuthStore::SignInOutcome& outcome);
    void connectorOutcome(const QString& tool, const ConnectionsModel::Outcome& outcome);

signals:
    void updateStageChanged();
    void lastUpdateDecisionChanged();
    void isRunningChanged();
    void isShortcutLiveChanged();
    void isHotKeyAvailableChanged();
    void isNotchAvailableChanged();
    // A session switch (on or off): the per-account state of the screens starts over.
    void sessionSwitched(bool active);
    // The local history changed elsewhere: screens that show it read it again.
    void historyDidChange();

private:
    std::shared_ptr<TokenProviding> tokenProvider();
    ControlPlaneTransport transport();
    void preferencesDocumentArrived();
    std::optional<AuthUser> signedInUser() const;
    void setRunning(bool running);
    void buildDictation();

    Dependencies d_;
    QNetworkAccessManager* controlPlaneSession_;
    QNetworkAccessManager* defaultSession_;
    QUrl controlPlaneBase_;
    DefaultsLastKnownUser lastKnownUser_;
    std::unique_ptr<AuthStore> auth_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<UpdateWatcher> updateWatcher_;
    std::unique_ptr<AttributionClient> attribution_;
    std::unique_ptr<ConnectionsModel> connections_;
    std::unique_ptr<PreferencesModel> settings_;
    std::unique_ptr<StatsModel> stats_;
    std::unique_ptr<MacSpokenLanguages> spoken_;
    std::unique_ptr<MacTranslation> translation_;
    std::unique_ptr<MacLanguageSync> languageSync_;
    std::unique_ptr<platform::WakeWatch> wakeWatch_;
    std::unique_ptr<MacPushToTalk> pushToTalk_;
    ShortcutTarget shortcutTarget_;
    std::unique_ptr<dictation::MacDictation> dictation_;
    std::shared_ptr<DictionaryService> learnedWords_;
    std::unique_ptr<AppNotchWiring> notch_;  // after the controller: it lets go of the controller's callbacks
    std::unique_ptr<DeleteEverythingModel> deleteEverything_;

    UpdateStage updateStage_ = UpdateStage::idle();
    UpdateDecision lastUpdateDecision_ = UpdateDecision::none();
    std::function<DictationActivity()> dictationActivity_;
    bool isRunning_ = false;
    bool isHotKeyAvailable_ = true;
    bool isNotchAvailable_ = true;
    bool languageSyncPending_ = false;
};

}  // namespace orvelle

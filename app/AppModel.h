#pragma once

#include "app/AppNotchWiring.h"
#include "app/DeepLinkRouter.h"
#include "app/HookRecord.h"
#include "app/OutcomeTelemetry.h"
#include "app/RefreshOnReturn.h"
#include "app/RemoteLogos.h"
#include "app/SessionController.h"
#include "app/ShortcutRouter.h"
#include "app/UpdateController.h"
#include "core/BrowserReturn.h"
#include "core/Clock.h"
#include "core/ServiceAddress.h"
#include "core/UserDefaults.h"
#include "identity/AuthConfig.h"
#include "identity/AuthStore.h"
#include "identity/DefaultsLastKnownUser.h"
#include "input/shortcut/PushToTalk.h"
#include "platform/SystemEvents.h"
#include "screens/ApplicationIcon.h"
#include "screens/OpenLinks.h"
#include "services/AttributionClient.h"
#include "services/ConnectionsModel.h"
#include "services/PreferencesModel.h"
#include "services/StatsModel.h"
#include "settingsmodels/HistorySyncSetup.h"
#include "settingsmodels/LoginItem.h"
#include "settingsmodels/LanguageSync.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "settingsmodels/PrivacySettingsOpener.h"
#include "updates/AppUpdater.h"
#include "updates/RequiredUpdate.h"
#include "updates/UpdateWatcher.h"
#include "ui/MotionSettings.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <expected>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::telemetry { struct TelemetryStack; }
namespace orvelle::dictionary { class DictionaryService; }
namespace orvelle::dictation { class AudioSystemPort; class DesktopPort; class GatewayPort; class Dictation; }
namespace orvelle::settingsmodels { class DeleteEverythingModel; }
namespace orvelle::speech { class Microphones; }
namespace orvelle::settingsmodels { class SelectionReader; }
namespace orvelle::settingsmodels { class SelectionTypist; }
namespace orvelle::onboarding { class SystemPermissions; }
namespace orvelle::storage { class HistorySyncCoordinator; class HistoryStore; class SyncFolderKeys; }
namespace orvelle::app {



class NetworkWatcher;


// The application model: builds every long-lived service once and keeps it for the life of the process,
// with the controllers that say what happens when (sign-in and sign-out, the shortcut, updates, links,
// coming back). The behaviour lives in the controllers; the members below that act forward to them.
// Main thread.
class AppModel : public QObject {
    Q_OBJECT
public:
    // What the composition root picks for the process (tests pass their own).
    struct Dependencies {
        Clock& clock;
        UserDefaults& defaults;
        identity::AuthRepository& repository;
        telemetry::TelemetryStack& telemetry;
        updates::RequiredUpdate& requiredUpdate;
        BrowserReturn& browserReturn;
        screens::OpenLinks& openLinks;
        // The icons of the applications dictations went to, and the reduce-motion setting of the windows.
        screens::ApplicationIcons& applicationIcons;
        ui::MotionSettings& motion;
        // The focused application's selection and keyboard, for translating the selected text in place.
        settingsmodels::SelectionReader& selectionReader;
        settingsmodels::SelectionTypist& selectionTypist;
        identity::AuthConfig authConfig;
        // This build's number; none where the build was given one that is not a number, and then no update
        // is offered.
        std::optional<qint64> currentBuild = {};
        // The updater behind AppUpdater; none where the program runs outside an installed tree of its own
        // (a build folder), where there is nothing to replace.
        updates::AppUpdater::Factory updaterFactory = {};
        updates::UpdateWatcher::Triggers updateTriggers;
        std::function<std::unique_ptr<platform::NetworkPathWatch>()> networkWatch;
        std::function<std::unique_ptr<platform::WakeWatch>()> wakeWatch;
        // The signed-in user's history synchronisation.
        storage::HistorySyncCoordinator& historySync;
        // The sync folder's key on this computer.
        storage::SyncFolderKeys& syncFolderKeys;
        // The desktop's folder chooser, for the folder the history syncs through.
        settingsmodels::HistorySyncSetup::ChooseFolder chooseSyncFolder;
        // A user's history store, through the process's one cache; it gives none when the store cannot be had.
        std::function<std::shared_ptr<storage::HistoryStore>(const QString& userID)> historyStoreFor;
        // Splits an old single history file into the users' files; the screens run it before they load a
        // history list.
        std::function<void()> migrateLegacyHistory;
        // Brings the application and its main window forward (activation, ignoring other applications; no
        // window while it does not exist yet) and tells whether it is the active one.
        std::function<void()> activate;
        std::function<bool()> isApplicationActive;
        // Opens an address in the default browser (connect pages).
        std::function<Async<bool>(const QUrl&)> openInBrowser;
        // The system-wide watch of the shortcut keys.
        input::ModifierWatch* shortcutWatch;
        // The dictation's microphone, focused application and transcription gateway (over the given token
        // source), each built once for the one dictation controller.
        std::function<std::shared_ptr<dictation::AudioSystemPort>()> dictationAudio;
        std::function<std::shared_ptr<dictation::DesktopPort>()> dictationDesktop;
        std::function<std::shared_ptr<dictation::GatewayPort>(std::shared_ptr<TokenProviding>)> dictationGateway;
        // The desktop's microphone and accessibility grants.
        onboarding::SystemPermissions& permissions;
        // The sound server's microphones, for the profile and the strip.
        speech::Microphones& microphones;
        // After an account deletion: a new instance once this one has gone, and the end of this one.
        std::function<std::expected<void, QString>()> scheduleRelaunch;
        std::function<void()> quit;
    };

    explicit AppModel(Dependencies d, QObject* parent = nullptr);
    ~AppModel() override;

    // The services.
    identity::AuthStore& auth() { return *auth_; }
    services::AttributionClient& attribution() { return *attribution_; }
    services::PreferencesModel& settings() { return *settings_; }
    services::StatsModel& stats() { return *stats_; }
    services::ConnectionsModel& connections() { return *connections_; }
    // The connectors' logos from the addresses the service lists them with.
    ui::PictureSource& connectorLogos() { return *connectorLogos_; }
    updates::Updating* updates() const { return updater_.get(); }
    updates::AppUpdater* updater() const { return updater_.get(); }
    updates::UpdateWatcher* updateWatcher() const { return updateWatcher_.get(); }
    settingsmodels::SpokenLanguages& spokenLanguages() { return *spoken_; }
    settingsmodels::Translation& translation() { return *translation_; }
    settingsmodels::LanguageSync& languageSync() { return *languageSync_; }
    telemetry::TelemetryStack& telemetry() { return d_.telemetry; }
    input::PushToTalk& pushToTalk() const { return *pushToTalk_; }
    // The shortcut in force: the push-to-talk object's.
    input::DictationShortcut dictationShortcut() const;
    // The one dictation controller, built with the model.
    dictation::Dictation& dictation() const { return *dictation_; }
    // The strip over the dictation controller, on the given desktop; learned words go to `learnedWords`
    // (none: the signed-in user's dictionary on the control plane). Called once, right after construction.
    void attachNotch(const AppNotchDesktop& desktop, std::shared_ptr<dictionary::DictionaryService> learnedWords = nullptr);
    AppNotchWiring* notch() const { return notch_.get(); }
    // Opens the strip expanded while the session runs and the strip is allowed.
    void showStripIfRunning() {
        if (notch_) notch_->showStripIfRunning();
    }
    UserDefaults& defaults() { return d_.defaults; }
    updates::RequiredUpdate& requiredUpdate() { return d_.requiredUpdate; }
    std::shared_ptr<storage::HistoryStore> historyStore(const QString& userID) const {
        return d_.historyStoreFor(userID);
    }
    Clock& clock() { return d_.clock; }
    storage::HistorySyncCoordinator& historySync() const { return d_.historySync; }
    storage::SyncFolderKeys& syncFolderKeys() const { return d_.syncFolderKeys; }
    const settingsmodels::HistorySyncSetup::ChooseFolder& chooseSyncFolder() const { return d_.chooseSyncFolder; }
    const std::function<void()>& migrateLegacyHistory() const { return d_.migrateLegacyHistory; }
    // The control-plane address in force now; every client here reads it when a request starts.
    QUrl controlPlaneBase() const { return controlPlane_.current(); }
    QNetworkAccessManager* controlPlaneSession() const { return controlPlaneSession_; }
    onboarding::SystemPermissions& permissions() const { return d_.permissions; }
    speech::Microphones& microphones() const { return d_.microphones; }
    // The account deletion of the profile screen: the service, then this machine's copies.
    settingsmodels::DeleteEverythingModel& deleteEverything() { return *deleteEverything_; }
    // Starting at login, and the desktop's privacy settings (the profile screen's).
    settingsmodels::LoginItem& loginItem() { return loginItem_; }
    settingsmodels::PrivacySettingsOpener& privacySettings() { return privacy_; }

    // The structs of services and callbacks handed out over this model, with the hooks left empty.
    HookRecord& hooks() { return hooks_; }

    // A live dictionary of the signed-in user on the control plane, over the model's address and session.
    std::shared_ptr<dictionary::DictionaryService> makeDictionary();

    // The controllers.
    SessionController& session() { return *session_; }
    ShortcutRouter& shortcuts() { return *shortcuts_; }
    UpdateController& updateController() { return *updates_; }
    DeepLinkRouter& deepLinks() { return *deepLinks_; }
    RefreshOnReturn& refreshOnReturn() { return *refresh_; }

    // Observable state.
    const updates::UpdateStage& updateStage() const { return updates_->stage(); }
    const updates::UpdateDecision& lastUpdateDecision() const { return updates_->lastDecision(); }
    bool isRunning() const { return session_->isRunning(); }
    bool isHotKeyAvailable() const { return shortcuts_->isHotKeyAvailable(); }
    void setHotKeyAvailable(bool available) { shortcuts_->setHotKeyAvailable(available); }
    bool isNotchAvailable() const { return isNotchAvailable_; }
    void setNotchAvailable(bool available);
    // The menu-bar icon's badge: a decision is pending, or a stage offers something.
    bool showsUpdateBadge() const { return updates_->showsBadge(); }
    // Whether the shortcut is seen system-wide while the session runs; false until the shortcut exists.
    bool isShortcutLive() const { return shortcuts_->isLive(); }

    // The shortcut: a press starts a dictation only while the session runs and the shortcut is allowed.
    void handleShortcutPress() { shortcuts_->press(); }
    void handleShortcutRelease(std::optional<double> heldFor) { shortcuts_->release(heldFor); }
    void handleShortcutLock() { shortcuts_->lock(); }
    // What the shortcut drives; none until the dictation controller is wired.
    using ShortcutTarget = ShortcutRouter::Target;
    void setShortcutTarget(ShortcutTarget target) { shortcuts_->setTarget(std::move(target)); }

    // The signed-in session and keeping it fresh.
    void setSessionActive(bool active) { session_->setActive(active); }
    void refreshOnActivation() { refresh_->activated(); }
    void networkBecameAvailable() { refresh_->networkReturned(); }
    // Whether the network is usable: true until the path watch reports otherwise.
    bool networkIsAvailable() const;

    // Updates.
    void applyUpdateDecision(const updates::UpdateDecision& decision) { updates_->applyDecision(decision); }
    void stageChanged(const updates::UpdateStage& stage) { updates_->setStage(stage); }
    // The end of a dictation: a decision held meanwhile is applied, and the watcher polls again.
    void dictationEnded() { updates_->dictationEnded(); }
    // What the update code sees of dictation; idle until the dictation controller is wired.
    updates::DictationActivity dictationActivity() const { return updates_->dictationActivity(); }
    void setDictationActivity(std::function<updates::DictationActivity()> activity) {
        updates_->setDictationActivity(std::move(activity));
    }

    // Links of the application's scheme: screens of the main window, or returns from the browser.
    // The text form is the link exactly as the desktop gave it.
    void handleDeepLink(const QString& text) { deepLinks_->handle(text); }
    screens::OpenLinks& openLinks() { return d_.openLinks; }
    screens::ApplicationIcons& applicationIcons() { return d_.applicationIcons; }
    ui::MotionSettings& motion() { return d_.motion; }

    void openMainWindow();
    // Records of another installation were applied to the local history (synchronisation).
    void historyChangedElsewhere() { emit historyDidChange(); }

    // Handlers of the services' reports.
    void signInOutcome(const identity::AuthStore::SignInOutcome& outcome) { outcomes_->signInOutcome(outcome); }
    void connectorOutcome(const QString& tool, const services::ConnectionsModel::Outcome& outcome) {
        outcomes_->connectorOutcome(tool, outcome);
    }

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
    services::ControlPlaneTransport transport();
    void buildDictation();

    HookRecord hooks_;
    Dependencies d_;
    QNetworkAccessManager* controlPlaneSession_;
    QNetworkAccessManager* defaultSession_;
    // Resolved at each read, so the run-time backend switch moves the next request of every client.
    ServiceAddress controlPlane_;
    identity::DefaultsLastKnownUser lastKnownUser_;
    // The services.
    std::unique_ptr<identity::AuthStore> auth_;
    std::unique_ptr<updates::AppUpdater> updater_;
    std::unique_ptr<updates::UpdateWatcher> updateWatcher_;
    std::unique_ptr<services::AttributionClient> attribution_;
    std::unique_ptr<services::ConnectionsModel> connections_;
    std::unique_ptr<RemoteLogos> connectorLogos_;
    std::unique_ptr<services::PreferencesModel> settings_;
    std::unique_ptr<services::StatsModel> stats_;
    std::unique_ptr<settingsmodels::SpokenLanguages> spoken_;
    std::unique_ptr<settingsmodels::Translation> translation_;
    std::unique_ptr<settingsmodels::LanguageSync> languageSync_;
    // The controllers use the services above; they outlive the shortcut, the dictation and the strip below,
    // which still reach the model while they go.
    std::unique_ptr<ShortcutRouter> shortcuts_;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<SessionController> session_;
    std::unique_ptr<RefreshOnReturn> refresh_;
    std::unique_ptr<DeepLinkRouter> deepLinks_;
    std::unique_ptr<OutcomeTelemetry> outcomes_;
    std::unique_ptr<NetworkWatcher> network_;
    std::unique_ptr<input::PushToTalk> pushToTalk_;
    std::unique_ptr<dictation::Dictation> dictation_;
    std::shared_ptr<dictionary::DictionaryService> learnedWords_;
    std::unique_ptr<AppNotchWiring> notch_;  // after the controller: it lets go of the controller's callbacks
    std::unique_ptr<settingsmodels::DeleteEverythingModel> deleteEverything_;
    settingsmodels::LoginItem loginItem_ = settingsmodels::LoginItem::forThisApplication();
    settingsmodels::PrivacySettingsOpener privacy_ = settingsmodels::PrivacySettingsOpener::forThisSession();

    bool isNotchAvailable_ = true;
};

}  // namespace orvelle::app

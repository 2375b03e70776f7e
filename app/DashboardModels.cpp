/*
 * Builds the screens' models over the application model and gathers the services and callbacks
 * that the profile screen is given. A change of the update stage and a change of the last decision
 * come out as one signal, after which a host asks for the notice again; a change of the history
 * goes straight to the home and history models. Many callbacks hold plain pointers into the
 * application model, so that model has to outlive whoever keeps them, while those leading to this
 * object or to the permission telemetry go through guarded pointers.
 */
#include "app/DashboardModels.h"

#include "app/DictionaryHomeSource.h"
#include "dictionary/DictionaryModel.h"
#include "onboarding/SystemPermissions.h"
#include "screens/HomeScreenModel.h"
#include "settingsmodels/DeleteEverythingModel.h"
#include "storage/HistorySyncCoordinator.h"
#include "telemetry/TelemetryStack.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace orvelle::app {

// Members are initialised in the order the header declares them: model_ is set before its clock is
// read, and announcer_ exists before toasts_ takes it. Reordering those fields would break this.
DashboardModels::DashboardModels(AppModel& model, QObject* parent)
    : QObject(parent), model_(model), announcer_(model.clock()), toasts_(model.clock(), announcer_) {
    HookRecord& hooks = model_.hooks();
    dictionary_ = std::make_unique<dictionary::DictionaryModel>(model_.makeDictionary(), model_.clock());
    dictionaryWords_ = std::make_unique<DictionaryHomeSource>(*dictionary_);
    history_ = std::make_unique<screens::HistoryScreenModel>(model_.clock(), historyEnvironment(), &toasts_);
    home_ = std::make_unique<screens::HomeScreenModel>(
        model_.clock(), historyEnvironment(),
        hooks.note<4>(QStringLiteral("HomeScreenModel::Models"),
                   screens::HomeScreenModel::Models{
                       .connections = model_.connections(),
                       .settings = model_.settings(),
                       .stats = model_.stats(),
                       .words = *dictionaryWords_,
                   }),
        &toasts_, screens::HomeScreenModel::reportTo(model_.telemetry().app));

    connect(&model_, &AppModel::updateStageChanged, this, &DashboardModels::updateNoticeChanged);
    connect(&model_, &AppModel::lastUpdateDecisionChanged, this, &DashboardModels::updateNoticeChanged);
    // Home and history each keep a list of their own, so both have to be told.
    connect(&model_, &AppModel::historyDidChange, this, [this] {
        home_->historyDidChange();
        history_->historyDidChange();
    });
}

// Members go in reverse order of declaration, so the home and history models go before the words,
// the dictionary and the toast centre they were built on. The destructor is defined here because
// the header only forward-declares some of the held types, and unique_ptr needs them complete to
// delete them.
DashboardModels::~DashboardModels() = default;

// Home and history each get an environment from a call of their own. The callbacks ask the
// application model when they run, so they follow a change of account instead of keeping the user
// of construction time.
screens::HistoryScreenEnvironment DashboardModels::historyEnvironment() {
    AppModel* model = &model_;
    return model_.hooks().note<4>(
        QStringLiteral("HistoryScreenEnvironment"),
        screens::HistoryScreenEnvironment{
            .currentUserID = [model]() -> std::optional<QString> {
                // Only the signedIn state yields an ID; any other state gives nullopt, as does
                // being signed in with no current user.
                if (model->auth().state().kind != identity::AuthStore::State::Kind::signedIn) return std::nullopt;
                const auto user = model->auth().currentUser();
                return user ? std::optional(user->id) : std::nullopt;
            },
            .storeFor = [model](const QString& userID) { return model->historyStore(userID); },
            .migrateLegacyHistory = model_.migrateLegacyHistory(),
            .copyText = &screens::HistoryScreenEnvironment::copyToClipboard,
        });
}

// The returned function holds the address of the telemetry stack and not of this object, so it may
// outlive these models but not the stack.
std::function<void(const TelemetryEvent&)> DashboardModels::track() const {
    telemetry::TelemetryStack* telemetry = &model_.telemetry();
    return [telemetry](const TelemetryEvent& event) { telemetry->telemetry.track(event); };
}

std::optional<updates::UpdateNotice> DashboardModels::updateNotice() const {
    return updates::UpdateNotice::make(model_.updateStage(), model_.lastUpdateDecision(), model_.clock().wallNow(),
                                       model_.defaults());
}

void DashboardModels::restartForUpdate() {
    // With no updater the call does nothing.
    if (model_.updater()) model_.updater()->userDriver().perform(updates::UpdateAction::install);
}

// The notice and canUpdateItself are taken once, at this call. The screen learns of a later notice
// through setUpdateNotice, which the dashboard view calls on updateNoticeChanged.
settings::ProfileScreen::Inputs DashboardModels::profileInputs(settings::ProfileScreen::Sheets sheets) {
    AppModel* model = &model_;
    telemetry::TelemetryStack* telemetry = &model_.telemetry();
    onboarding::SystemPermissions* permissions = &model_.permissions();
    // The grants seen on the profile count as the settings' observations.
    QPointer<telemetry::PermissionTelemetry> grants(&model_.telemetry().permissions);
    // The screen may keep its callbacks longer than this object lives; the restart callback then
    // finds null and does nothing.
    QPointer<DashboardModels> self(this);
    HookRecord& hooks = model_.hooks();
    const auto deletion = hooks.note<2>(QStringLiteral("ProfileModel::Deletion"),
                                        settingsmodels::ProfileModel::Deletion::over(model_.deleteEverything()));
    std::optional<QString> version;
    // An empty version becomes nullopt, so the screen gets either some text or nothing.
    if (const QString v = QCoreApplication::applicationVersion(); !v.isEmpty()) version = v;
    // The number given to note equals the count of fields filled in: 13 here, 12 for the services
    // within. Adding a field means changing its number as well.
    return hooks.note<13>(
        QStringLiteral("ProfileScreen::Inputs"),
        settings::ProfileScreen::Inputs{
            .services = hooks.note<12>(
                QStringLiteral("ProfileModel::Services"),
                settingsmodels::ProfileModel::Services{
                    .defaults = model_.defaults(),
                    .loginItem = model_.loginItem(),
                    .spokenLanguages = model_.spokenLanguages(),
                    .translation = model_.translation(),
                    .microphones = model_.microphones(),
                    .track = track(),
                    .microphoneGranted =
                        [permissions] {
                            // Asked anew at each call, so a grant made while the screen is open is
                            // seen. Every status but authorised reads as not granted.
                            return permissions->microphoneStatus() ==
                                   onboarding::SystemPermissions::MicrophoneStatus::authorised;
                        },
                    .accessibilityGranted = [permissions] { return permissions->isAccessibilityTrusted(); },
                    .observePermissions =
                        [grants](bool mic, bool accessibility) {
                            if (grants) grants->observe(mic, accessibility, PermissionContext::settings);
                        },
                    .forgetPermissions =
                        [grants] {
                            if (grants) grants->forgetObservation(PermissionContext::settings);
                        },
                    .signOut = [model](std::function<void()> done) { model->auth().signOut(std::move(done)); },
                    .deletion = deletion,
                }),
            .auth = model_.auth(),
            .history = model_.historySync(),
            .syncFolderKeys = model_.syncFolderKeys(),
            .chooseSyncFolder = model_.chooseSyncFolder(),
            .privacy = model_.privacySettings(),
            .pushToTalk = model_.pushToTalk(),
            .update = updateNotice(),
            .canUpdateItself = model_.updater() && model_.updater()->canCheck(),
            .onRestartForUpdate =
                [self] {
                    if (self) self->restartForUpdate();
                },
            .version = version,
            .onLegalLink =
                [telemetry](const QUrl& url) {
                    telemetry->app.legalLinkClicked(url, LegalSurface::account);
                    QDesktopServices::openUrl(url);
                },
            .sheets = hooks.note<4>(QStringLiteral("ProfileScreen::Sheets"), std::move(sheets)),
        });
}

}  // namespace orvelle::app

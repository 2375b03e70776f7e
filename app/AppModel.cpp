/*
 * Builds the application's long-lived objects and wires them together. The constructor goes in
 * dependency order: identity first, then updates, service clients, language settings, the
 * shortcut, dictation, the session and account deletion, because later objects take references to
 * earlier ones. Shortcut events pass through the router to the dictation, whose activity is in
 * turn read by the updates. The notch is attached afterwards, through attachNotch. The destructor
 * shuts the dictation down before the members go.
 */
#include "app/AppModel.h"

#include "app/AccountDeletion.h"
#include "app/AppLog.h"
#include "app/NetworkWatcher.h"
#include "app/AppDictationState.h"
#include "dictation/Dictation.h"
#include "dictionary/LiveDictionary.h"
#include "input/shortcut/DictationShortcut.h"
#include "services/ConnectRedirect.h"
#include "services/ControlPlaneBase.h"
#include "services/ConnectorsClient.h"
#include "services/IdentityTokenProvider.h"
#include "services/LifecycleFactsClient.h"
#include "services/StatsSnapshot.h"
#include "storage/HistorySyncCoordinator.h"
#include "telemetry/TelemetryStack.h"
#include "updates/UpdateNotice.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimeZone>

namespace orvelle::app {

namespace {

constexpr double checkInterval = 14400;
constexpr double updateCooldown = 1200;

// The shortcut's name in the telemetry vocabulary: both lists are in the same order.
ShortcutKey vocabularyKey(input::ShortcutTelemetryKey key) { return static_cast<ShortcutKey>(static_cast<int>(key)); }

}  // namespace

// The order of construction matters: moving a block up can dereference a pointer that is still
// null. For example, tokenProvider() and transport() read auth_, and the session controller takes
// *dictation_, which buildDictation() creates.
AppModel::AppModel(Dependencies d, QObject* parent)
    : QObject(parent),
      d_(std::move(d)),
      controlPlane_(services::controlPlaneAddress(d_.defaults)),
      lastKnownUser_(d_.defaults, identity::DefaultsLastKnownUser::standardKey) {
    hooks_.record<33>(QStringLiteral("AppModel::Dependencies"), d_);
    hooks_.record<2>(QStringLiteral("UpdateWatcher::Triggers"), d_.updateTriggers);
    // One session for the control-plane clients and the update check: requests give up after 15 s.
    controlPlaneSession_ = new QNetworkAccessManager(this);
    controlPlaneSession_->setTransferTimeout(15000);
    // Carries the preferences and statistics requests. No transfer timeout is set on this manager,
    // unlike the control-plane one above.
    defaultSession_ = new QNetworkAccessManager(this);

    // Identity.
    auth_ = std::make_unique<identity::AuthStore>(d_.repository, false, &lastKnownUser_, d_.defaults, nullptr,
                                                   d_.clock, this);

    // Updates.
    const updates::UpdateSettings updateSettings(controlPlane_, QStringLiteral("stable"), d_.currentBuild, checkInterval,
                                        updates::UpdatePolicy{updateCooldown});
    // The updates' controller comes once both exist; neither calls back before that.
    auto activity = [this] { return dictationActivity(); };
    // Becomes null once the model's QObject is destroyed, so a callback that arrives later does
    // nothing. The callbacks below test it before each use.
    QPointer<AppModel> self(this);
    updater_ = std::make_unique<updates::AppUpdater>(
        updateSettings, activity,
        [self](const updates::UpdateStage& stage) {
            if (self) self->stageChanged(stage);
        },
        d_.clock, d_.updaterFactory);
    // The closure below takes these two pointers and not the model, so the check depends only on
    // the network manager and the clock.
    QNetworkAccessManager* session = controlPlaneSession_;
    Clock* clock = &d_.clock;
    updates::UpdateCheck check(updateSettings, [session, clock](QNetworkRequest request) {
        // A plain GET without a body. No token provider is involved here, unlike the clients built
        // on transport(), and the size of the answer is capped.
        return services::performHttp(*clock, session, std::move(request), "GET", std::nullopt, std::chrono::seconds(15),
                           services::ControlPlaneTransport::maxAnswerBytes);
    });
    updateWatcher_ = std::make_unique<updates::UpdateWatcher>(
        std::move(check), updates::UpdateCheckSchedule{900, 300}, activity, d_.clock,
        [self](updates::UpdateDecision decision) {
            if (self) self->applyUpdateDecision(decision);
        },
        d_.updateTriggers);
    // In each note call of this file the number equals the count of fields in the struct, as with
    // the 5 fields here. Keep the two in step when adding a field.
    updates_ = std::make_unique<UpdateController>(hooks_.note<5>(QStringLiteral("UpdateController::Services"), UpdateController::Services{
        .updater = *updater_,
        .watcher = *updateWatcher_,
        .requiredUpdate = d_.requiredUpdate,
        .defaults = d_.defaults,
        .clock = d_.clock,
    }));
    connect(updates_.get(), &UpdateController::stageChanged, this, &AppModel::updateStageChanged);
    connect(updates_.get(), &UpdateController::lastDecisionChanged, this, &AppModel::lastUpdateDecisionChanged);

    // Control-plane clients, each with its own token provider.
    attribution_ = std::make_unique<services::AttributionClient>(controlPlane_, controlPlaneSession_, tokenProvider(), d_.clock);
    // The client is set before start() is called. transport() needs auth_, which exists by now.
    d_.telemetry.lifecycle.setClient(services::LifecycleFactsClient(transport()));
    d_.telemetry.lifecycle.start();

    auto redirect = std::make_shared<services::DefaultBrowserConnectRedirect>(
        QStringLiteral("connected"),
        d_.openInBrowser,
        &d_.browserReturn, std::chrono::seconds(600));
    const QString scheme = d_.authConfig.callbackScheme;
    connections_ = std::make_unique<services::ConnectionsModel>(services::ConnectorsClient(transport()), services::ExtractionClient(transport()),
                                                      std::move(redirect), scheme,
                                                      scheme + QStringLiteral("://connected"), d_.clock, this);
    // Logos come from wherever the listing points, without a token, on the control-plane session.
    connectorLogos_ = std::make_unique<RemoteLogos>(controlPlaneSession_, d_.clock, RemoteLogos::installedDrawer());
    // Shared by the preferences and the statistics: the same control-plane address as transport()
    // uses, but over the session without the 15 s limit.
    const services::ControlPlaneTransport plain(controlPlane_, defaultSession_, tokenProvider(), d_.clock);
    settings_ = std::make_unique<services::PreferencesModel>(plain, this);
    stats_ = std::make_unique<services::StatsModel>(plain, QTimeZone::systemTimeZone(),
                                          std::make_shared<services::DefaultsStatsSnapshot>(d_.defaults), this);

    // Telemetry borrows this pointer and does not own the object; the destructor takes it back.
    d_.telemetry.app.connections = connections_.get();
    outcomes_ = std::make_unique<OutcomeTelemetry>(d_.telemetry, *connections_);
    connections_->onOutcome = [self](const QString& tool, const services::ConnectionsModel::Outcome& outcome) {
        if (self) self->connectorOutcome(tool, outcome);
    };
    auth_->onSignInOutcome = [self](const identity::AuthStore::SignInOutcome& outcome) {
        if (self) self->signInOutcome(outcome);
    };

    // Language settings: the pickers bring the main window forward.
    spoken_ = std::make_unique<settingsmodels::SpokenLanguages>(d_.defaults, d_.clock);
    translation_ = std::make_unique<settingsmodels::Translation>(d_.defaults, d_.clock, d_.selectionReader, d_.selectionTypist);
    // Works on the two objects made just above, so both must exist first.
    languageSync_ = std::make_unique<settingsmodels::LanguageSync>(*spoken_, *translation_);
    spoken_->onOpenPicker = [self] {
        if (self) self->openMainWindow();
    };
    translation_->onOpenPicker = [self] {
        if (self) self->openMainWindow();
    };

    // The shortcut; its system-wide watch is installed only while the session runs.
    pushToTalk_ = std::make_unique<input::PushToTalk>(
        hooks_.note<3>(QStringLiteral("PushToTalk::Callbacks"), input::PushToTalk::Callbacks{
            .onPress =
                [self] {
                    if (self) self->handleShortcutPress();
                },
            .onRelease =
                [self](std::optional<double> heldFor) {
                    if (self) self->handleShortcutRelease(heldFor);
                },
            .onLock =
                [self] {
                    if (self) self->handleShortcutLock();
                },
        }),
        *d_.shortcutWatch, d_.clock, d_.defaults,
        [self](input::ShortcutTelemetryKey key, bool live) {
            if (!self) return;
            // A press is counted as live or as tutorial, depending on the flag the shortcut code
            // passes along.
            self->d_.telemetry.telemetry.track(TelemetryEvent::shortcutPressed(
                vocabularyKey(key), live ? TelemetryContext::live : TelemetryContext::tutorial));
        });
    connect(pushToTalk_.get(), &input::PushToTalk::worksOutsideTheAppChanged, this, &AppModel::isShortcutLiveChanged);
    shortcuts_ = std::make_unique<ShortcutRouter>(*pushToTalk_);
    connect(shortcuts_.get(), &ShortcutRouter::hotKeyAvailableChanged, this, &AppModel::isHotKeyAvailableChanged);

    // Has to run between the shortcut and the session: it hooks the dictation up to the shortcut,
    // and the session controller below takes a reference to the result.
    buildDictation();

    // What happens at sign-in and sign-out.
    session_ = std::make_unique<SessionController>(hooks_.note<11>(QStringLiteral("SessionController::Services"), SessionController::Services{
        .auth = *auth_,
        .settings = *settings_,
        .connections = *connections_,
        .stats = *stats_,
        .languageSync = *languageSync_,
        .attribution = *attribution_,
        .telemetry = d_.telemetry,
        .updateWatcher = *updateWatcher_,
        .shortcuts = *shortcuts_,
        .historySync = d_.historySync,
        .dictation = *dictation_,
    }));
    connect(session_.get(), &SessionController::switched, this, &AppModel::sessionSwitched);
    connect(session_.get(), &SessionController::runningChanged, this, &AppModel::isRunningChanged);
    // The same signal is also raised by worksOutsideTheAppChanged above, so listeners hear of a
    // change from either side.
    connect(session_.get(), &SessionController::runningChanged, this, &AppModel::isShortcutLiveChanged);

    // accountDeletionServices moves the parts into shared storage held by the callbacks it
    // returns, so the persona client lives as long as they do. The sign-in, telemetry and history
    // sync are references and must outlive the model built here.
    deleteEverything_ = std::make_unique<settingsmodels::DeleteEverythingModel>(
        hooks_.note<10>(QStringLiteral("DeleteEverythingModel::Services"),
                    accountDeletionServices(hooks_.note<7>(QStringLiteral("AccountDeletionParts"), AccountDeletionParts{
                        .persona = services::PersonaClient(transport()),
                        .telemetry = d_.telemetry,
                        .auth = *auth_,
                        .historySync = d_.historySync,
                        .historyStoreFor = d_.historyStoreFor,
                        .scheduleRelaunch = d_.scheduleRelaunch,
                        .quit = d_.quit,
                    }))),
        d_.defaults);
    // A deleted account never outlives the process signed in, even when the result was never read.
    connect(qApp, &QCoreApplication::aboutToQuit, deleteEverything_.get(),
            &settingsmodels::DeleteEverythingModel::settleOnQuit);

    // Activation, wake and the network's return keep a running session fresh.
    refresh_ = std::make_unique<RefreshOnReturn>(
        hooks_.note<4>(QStringLiteral("RefreshOnReturn::Services"), RefreshOnReturn::Services{
            .auth = *auth_,
            .stats = *stats_,
            .requiredUpdate = d_.requiredUpdate,
            .historySync = d_.historySync,
        }),
        d_.wakeWatch());

    deepLinks_ = std::make_unique<DeepLinkRouter>(d_.openLinks, d_.browserReturn, d_.activate);

    d_.requiredUpdate.setApplicationActive(d_.isApplicationActive);

    // Outside-facing start-up.
    d_.telemetry.attribution.start(*attribution_);
    d_.telemetry.app.start(auth_->state().kind == identity::AuthStore::State::Kind::signedIn);
    // Until this is assigned, networkIsAvailable() answers true.
    network_ = std::make_unique<NetworkWatcher>(d_.networkWatch(), [self] {
        if (self) self->networkBecameAvailable();
    });
}

AppModel::~AppModel() {
    // Runs while the objects the dictation reaches through its ports still exist; members are
    // destroyed only after this body ends.
    dictation_->shutdown();
    // Clears the pointer only if it is still this model's own, so one set by somebody else since
    // then stays in place.
    if (d_.telemetry.app.connections == connections_.get()) d_.telemetry.app.connections = nullptr;
}

// Makes a new provider at each call, all reading from the one AuthStore. It is given two
// functions: one fetches the current token, the other is the store's handler for a rejected token.
// auth_ must already be built.
std::shared_ptr<TokenProviding> AppModel::tokenProvider() {
    const auto read = identity::AuthStore::tokenReader(auth_.get());
    return std::make_shared<services::IdentityTokenProvider>(
        [read]() {
            // Turns the store's callback into a future. The callback holds a copy of the promise,
            // and resolving that copy completes the future returned here, whether the token comes
            // at once or later.
            Async<std::optional<QString>>::Promise promise;
            read([promise](std::optional<QString> token) { promise.resolve(std::move(token)); });
            return promise.future();
        },
        identity::AuthStore::rejectionHandler(auth_.get()));
}

input::DictationShortcut AppModel::dictationShortcut() const {
    return pushToTalk_->shortcut();
}

// Builds the dictation from the injected factories, then connects it in both directions: shortcut
// events and text to translate go in, while its activity and the end of each dictation come out to
// the updates. The updater, the language objects and the shortcut router must exist before this is
// called.
void AppModel::buildDictation() {
    auto audio = d_.dictationAudio();
    auto desktop = d_.dictationDesktop();
    auto gateway = d_.dictationGateway(tokenProvider());
    // The factories build their object unconditionally (a missing sound server or X server shows in the
    // dictation's own failures): an empty one is a fault of the composition root.
    if (!audio || !desktop || !gateway) qFatal("the dictation's audio, desktop or gateway factory built nothing");
    auto state = std::make_shared<dictation::AppDictationState>(hooks_.note<11>(QStringLiteral("AppDictationState::Parts"), dictation::AppDictationState::Parts{
        .auth = *auth_,
        .spoken = *spoken_,
        .languages = *languageSync_,
        .translation = *translation_,
        .update = d_.requiredUpdate,
        .telemetry = d_.telemetry.telemetry,
        .appTelemetry = d_.telemetry.app,
        .networkAvailable = [this] { return networkIsAvailable(); },
        .canUpdateItself = [this] { return updater_->canCheck(); },
        .shortcutSpokenName =
            [this] {
                // Reads the shortcut when the name is asked for, so a shortcut changed later is
                // named correctly.
                return input::DictationShortcuts::spokenName(dictationShortcut());
            },
        .historyStore = [this](const QString& userID) { return historyStore(userID); },
    }));
    dictation_ = std::make_unique<dictation::Dictation>(
        hooks_.note<4>(QStringLiteral("Dictation::Ports"),
                    dictation::Dictation::Ports{.audio = std::move(audio),
                                                .gateway = std::move(gateway),
                                                .desktop = std::move(desktop),
                                                .app = std::move(state)}),
        d_.defaults, d_.clock);

    // A plain pointer kept by the shortcut target, the activity function and the translator below.
    // It stays valid only while dictation_ holds this object, so replacing dictation_ would mean
    // setting all three again.
    dictation::Dictation* controller = dictation_.get();
    setShortcutTarget(hooks_.note<3>(QStringLiteral("ShortcutRouter::Target"), ShortcutRouter::Target{
        .begin = [controller] { controller->begin(); },
        .endUtterance = [controller](std::optional<double> heldFor) { controller->endUtterance(heldFor); },
        .lockHandsFree = [controller] { controller->lockHandsFree(); },
    }));
    setDictationActivity([controller] {
        using K = dictation::DictationPhase::Kind;
        // Listening and transcribing count as active, and any other phase as not active. The time
        // of the last dictation's end goes along in both cases.
        const auto& phase = controller->phase();
        return updates::DictationActivity{phase.is(K::listening) || phase.is(K::transcribing), controller->lastDictationEnded()};
    });
    QPointer<AppModel> self(this);
    // The controller reports the end before its phase has left transcribing; the updates look at the
    // activity once it has settled, or a decision held for the dictation would wait for the next poll.
    controller->onDictationEnded = [self] {
        // Tested here because self is about to be used as the receiver, and again inside the
        // queued call, which runs on a later turn of the event loop.
        if (!self) return;
        QMetaObject::invokeMethod(
            self, [self] {
                if (self) self->dictationEnded();
            },
            Qt::QueuedConnection);
    };
    // Selected text is translated over the dictation's gateway session, never while a dictation runs.
    translation_->translator = [controller](const QString& text, const QString& target,
                                            const QMap<QString, QString>& styles) {
        Async<settingsmodels::Translation::TranslationResult>::Promise promise;
        // The gateway answers with either a text or a TransportError. A text becomes the value; an
        // error becomes an unexpected holding its description in words, so the translation code
        // never handles transport errors itself.
        controller->translateText(text, target, styles).then([promise](std::variant<QString, TransportError> result) {
            if (auto* text = std::get_if<QString>(&result))
                promise.resolve(*text);
            else
                promise.resolve(std::unexpected(dictation::describe(std::get<TransportError>(result))));
        });
        return promise.future();
    };
}

// Only the first call has an effect; a later one returns at once and its arguments are ignored.
// Without a dictionary from the caller, the live one is made.
void AppModel::attachNotch(const AppNotchDesktop& desktop, std::shared_ptr<dictionary::DictionaryService> learnedWords) {
    if (notch_) return;
    learnedWords_ = learnedWords ? std::move(learnedWords) : makeDictionary();
    // The wiring is given a reference to the dictionary, so learnedWords_ has to be set before
    // this line. The shortcuts and the session are told only once the wiring exists.
    notch_ = std::make_unique<AppNotchWiring>(*this, *dictation_, *learnedWords_, desktop);
    shortcuts_->attachNotch(*notch_);
    session_->attachNotch(*notch_);
}

std::shared_ptr<dictionary::DictionaryService> AppModel::makeDictionary() {
    return std::make_shared<dictionary::LiveDictionary>(services::DictionaryClient(transport()));
}

// Each call gives a transport with its own token provider, but all of them share the control-plane
// network manager and therefore its 15 s limit.
services::ControlPlaneTransport AppModel::transport() {
    return services::ControlPlaneTransport(controlPlane_, controlPlaneSession_, tokenProvider(), d_.clock);
}

void AppModel::setNotchAvailable(bool available) {
    // Setting the same value again is silent. On a change, the field is updated first, so
    // listeners and the notch already read the new value.
    if (isNotchAvailable_ == available) return;
    isNotchAvailable_ = available;
    emit isNotchAvailableChanged();
    // There is no wiring until attachNotch has run; before that, only the field and the signal
    // carry the change.
    if (notch_) notch_->notchAvailabilityChanged(available);
}

// Without a watcher the network counts as available, so a question asked during construction does
// not report the machine as offline.
bool AppModel::networkIsAvailable() const { return !network_ || network_->isAvailable(); }

void AppModel::openMainWindow() { d_.activate(); }

}  // namespace orvelle::app

/*
 * Builds the application's services in dependency order, then turns the signed-in work on and off
 * through setSessionActive. Shortcut events pass through the handlers here to the dictation
 * controller and, for a press or a lock, on to the strip. Update decisions come in through
 * applyUpdateDecision, are held while a dictation runs, and are handed back after it ends. The
 * services share the login store, the control-plane address and two network sessions, and
 * isRunning_ decides whether shortcut events count. When a session ends, isRunning_ must be
 * cleared last, because a release that is still under way is refused once it is false.
 */
#include "app/MacAppModel.h"

#include "app/AccountDeletion.h"
#include "app/AppLog.h"
#include "app/NetworkWatcher.h"
#include "core/Endpoints.h"
#include "core/UrlText.h"
#include "app/AppDictationState.h"
#include "dictation/MacDictation.h"
#include "dictation/StreamGateway.h"
#include "dictionary/LiveDictionary.h"
#include "input/shortcut/MacDictationShortcut.h"
#include "services/ConnectRedirect.h"
#include "services/ControlPlaneBase.h"
#include "services/ConnectorsClient.h"
#include "services/IdentityTokenProvider.h"
#include "services/LifecycleFactsClient.h"
#include "services/StatsSnapshot.h"
#include "storage/HistorySyncCoordinator.h"
#include "telemetry/TelemetryStack.h"
#include "updates/MacUpdateNotice.h"

#include <QPointer>
#include <QTimeZone>

namespace orvelle {

namespace {

constexpr double checkInterval = 14400;
constexpr double updateCooldown = 1200;

}  // namespace

// The order in the body matters. auth_, controlPlaneBase_ and the two network sessions must exist
// before the first use of tokenProvider() or transport(), which read them. lastKnownUser_ takes
// its defaults from d_, which is declared before it and so is initialised first.
MacAppModel::MacAppModel(Dependencies d, QObject* parent)
    : QObject(parent), d_(std::move(d)), lastKnownUser_(d_.defaults, DefaultsLastKnownUser::standardKey) {
    // One session for the control-plane clients and the update check: requests give up after 15 s.
    controlPlaneSession_ = new QNetworkAccessManager(this);
    controlPlaneSession_->setTransferTimeout(15000);
    // This session gets no transfer timeout here, unlike the one above. The preferences and the
    // statistics go through it.
    defaultSession_ = new QNetworkAccessManager(this);

    // Identity.
    auth_ = std::make_unique<AuthStore>(d_.repository, false, &lastKnownUser_, nullptr, d_.clock, this);

    // The control-plane address is read once: a later change of the override moves nothing built here.
    controlPlaneBase_ = orvelle::controlPlaneBase(std::nullopt, d_.defaults);

    // Updates.
    const UpdateSettings updateSettings(controlPlaneBase_, QStringLiteral("stable"), d_.currentBuild, checkInterval,
                                        UpdatePolicy{updateCooldown});
    // The activity is looked up at the time of each call, not now. The updater and the watcher can
    // therefore be built before buildDictation has installed the real source, and they see idle
    // until then.
    auto activity = [this] { return dictationActivity(); };
    // Callbacks handed to services test this pointer, which turns null when the model is gone, so
    // a late report is dropped instead of reaching a destroyed object.
    QPointer<MacAppModel> self(this);
    updater_ = std::make_unique<AppUpdater>(
        updateSettings, activity,
        [self](const UpdateStage& stage) {
            if (self) self->stageChanged(stage);
        },
        d_.clock, d_.updaterFactory);
    QNetworkAccessManager* session = controlPlaneSession_;
    // d_.clock is a reference, so this is the address of the caller's clock and not of a member.
    // The request function below thus needs nothing from the model itself.
    Clock* clock = &d_.clock;
    UpdateCheck check(updateSettings, [session, clock](QNetworkRequest request) {
        return performHttp(*clock, session, std::move(request), "GET", std::nullopt, std::chrono::seconds(15),
                           ControlPlaneTransport::maxAnswerBytes);
    });
    // Building the watcher does not start it; setSessionActive starts and stops it with the
    // session.
    updateWatcher_ = std::make_unique<UpdateWatcher>(
        std::move(check), UpdateCheckSchedule{900, 300}, activity, d_.clock,
        [self](UpdateDecision decision) {
            if (self) self->applyUpdateDecision(decision);
        },
        d_.updateTriggers);

    // Control-plane clients, each with its own token provider.
    attribution_ = std::make_unique<AttributionClient>(controlPlaneBase_, controlPlaneSession_, tokenProvider(), d_.clock);
    d_.telemetry.lifecycle.setClient(LifecycleFactsClient(transport()));
    d_.telemetry.lifecycle.start();

    // The redirect holds the same BrowserReturn that handleDeepLink delivers to, which is how a
    // connect flow waiting here gets its answer. An opener in the dependencies takes precedence
    // over the built-in default browser one.
    auto redirect = std::make_shared<DefaultBrowserConnectRedirect>(
        QStringLiteral("connected"),
        d_.openInBrowser ? d_.openInBrowser : DefaultBrowserConnectRedirect::Opener(&DefaultBrowserConnectRedirect::openInDefaultBrowser),
        &d_.browserReturn, std::chrono::seconds(600));
    const QString scheme = d_.authConfig.callbackScheme;
    connections_ = std::make_unique<ConnectionsModel>(ConnectorsClient(transport()), ExtractionClient(transport()),
                                                      std::move(redirect), scheme,
                                                      scheme + QStringLiteral("://connected"), d_.clock, this);
    const ControlPlaneTransport plain(controlPlaneBase_, defaultSession_, tokenProvider(), d_.clock);
    settings_ = std::make_unique<PreferencesModel>(plain, this);
    stats_ = std::make_unique<StatsModel>(plain, QTimeZone::systemTimeZone(),
                                          std::make_shared<DefaultsStatsSnapshot>(d_.defaults), this);

    // The telemetry borrows this raw pointer and does not own it; the destructor takes it back.
    d_.telemetry.app.connections = connections_.get();
    connections_->onOutcome = [self](const QString& tool, const ConnectionsModel::Outcome& outcome) {
        if (self) self->connectorOutcome(tool, outcome);
    };
    auth_->onSignInOutcome = [self](const AuthStore::SignInOutcome& outcome) {
        if (self) self->signInOutcome(outcome);
    };

    // Language settings: the pickers bring the main window forward.
    spoken_ = std::make_unique<MacSpokenLanguages>(d_.defaults, d_.clock);
    translation_ = std::make_unique<MacTranslation>(d_.defaults, d_.clock, d_.selectionReader, d_.selectionTypist);
    languageSync_ = std::make_unique<MacLanguageSync>(*spoken_, *translation_);
    spoken_->onOpenPicker = [self] {
        if (self) self->openMainWindow();
    };
    translation_->onOpenPicker = [self] {
        if (self) self->openMainWindow();
    };
    connect(settings_.get(), &PreferencesModel::documentArrived, this, &MacAppModel::preferencesDocumentArrived);

    // The shortcut; its system-wide watch is installed only while the session runs.
    if (d_.shortcutWatch) {
        // Built only when there is a watch to listen to. Without one pushToTalk_ stays null, so
        // isShortcutLive() is false and no key events arrive from here.
        pushToTalk_ = std::make_unique<MacPushToTalk>(
            MacPushToTalk::Callbacks{[self] {
                                         if (self) self->handleShortcutPress();
                                     },
                                     [self](std::optional<double> heldFor) {
                                         if (self) self->handleShortcutRelease(heldFor);
                                     },
                                     [self] {
                                         if (self) self->handleShortcutLock();
                                     }},
            *d_.shortcutWatch, d_.clock, d_.defaults);
        connect(pushToTalk_.get(), &MacPushToTalk::worksOutsideTheAppChanged, this, &MacAppModel::isShortcutLiveChanged);
    }

    // Must follow the login store, the language models and the shortcut: buildDictation
    // dereferences auth_, spoken_, languageSync_ and translation_, and installs the translator on
    // translation_.
    buildDictation();

    deleteEverything_ = std::make_unique<DeleteEverythingModel>(
        accountDeletionServices({PersonaClient(transport()), d_.telemetry, *auth_, d_.historySync, d_.historyStoreFor,
                                 d_.scheduleRelaunch, d_.quit}),
        d_.defaults);

    // Activation and wake keep a running session fresh.
    if (d_.wakeWatch) wakeWatch_ = d_.wakeWatch();
    // A wake from sleep takes the same path as an activation, so both catch up on the same work.
    if (wakeWatch_) connect(wakeWatch_.get(), &platform::WakeWatch::didWake, this, &MacAppModel::refreshOnActivation);

    d_.requiredUpdate.setApplicationActive(d_.isApplicationActive);

    // Outside-facing start-up.
    d_.telemetry.attribution.start(*attribution_);
    // The login store may already hold a signed-in user at this point, so the telemetry is told
    // the state as it is at start-up.
    d_.telemetry.app.start(auth_->state().kind == AuthStore::State::Kind::signedIn);
    startNetworkWatcher(d_.networkWatch, [self] {
        if (self) self->networkBecameAvailable();
    });
}

MacAppModel::~MacAppModel() {
    // The controller is shut down while all members still exist, because its state port holds
    // references to the login store and the language models.
    if (dictation_) dictation_->shutdown();
    // Cleared only if it still points to this model's connections, so a pointer that someone else
    // has set since is left alone.
    if (d_.telemetry.app.connections == connections_.get()) d_.telemetry.app.connections = nullptr;
}

// Each call makes a new provider, but all of them read from the one login store and report
// rejected tokens back to it.
std::shared_ptr<TokenProviding> MacAppModel::tokenProvider() {
    const auto read = AuthStore::tokenReader(auth_.get());
    return std::make_shared<IdentityTokenProvider>(
        [read]() {
            // The store answers through a callback while the provider expects a future. The
            // promise is copied into the callback, so the answer can come after this function has
            // returned.
            Async<std::optional<QString>>::Promise promise;
            read([promise](std::optional<QString> token) { promise.resolve(std::move(token)); });
            return promise.future();
        },
        AuthStore::rejectionHandler(auth_.get()));
}

// If either port is missing, this returns before anything is wired: the shortcut target and the
// translator stay empty, the activity reads as idle, and attachNotch does nothing. The callers
// check for these empty states, so the rest of the model works without dictation.
void MacAppModel::buildDictation() {
    if (!d_.dictationAudio || !d_.dictationDesktop) return;
    auto audio = d_.dictationAudio();
    auto desktop = d_.dictationDesktop();
    if (!audio || !desktop) return;
    std::shared_ptr<dictation::GatewayPort> gateway;
    if (d_.dictationGateway) {
        gateway = d_.dictationGateway(tokenProvider());
    } else {
        // Binding the reference first lets the lambda below capture the defaults and not the
        // model. The gateway address is read each time that lambda is called, unlike the
        // control-plane address, which is fixed at construction.
        UserDefaults& defaults = d_.defaults;
        gateway = std::make_shared<dictation::StreamGateway>(dictation::StreamGateway::Parts{
            [&defaults] { return Endpoints::gatewayURL(defaults); }, tokenProvider(), d_.clock, this,
            {}, {}});
    }
    auto state = std::make_shared<dictation::AppDictationState>(dictation::AppDictationState::Parts{
        *auth_, *spoken_, *languageSync_, *translation_, d_.requiredUpdate, d_.telemetry.telemetry, d_.telemetry.app,
        [] { return networkIsAvailable(); },
        [this] {
            // The name comes from the live shortcut when there is one, and otherwise from what the
            // defaults hold.
            return MacDictationShortcuts::spokenName(pushToTalk_ ? pushToTalk_->shortcut()
                                                                 : MacDictationShortcuts::current(d_.defaults));
        },
        [this](const QString& userID) { return historyStore(userID); }});
    dictation_ = std::make_unique<dictation::MacDictation>(
        dictation::MacDictation::Ports{std::move(audio), std::move(gateway), std::move(desktop), std::move(state)},
        d_.defaults, d_.clock);

    // The shortcut target, the activity source and the translator all keep this raw pointer. That
    // holds because dictation_ is set only here and stays until the model is destroyed; putting
    // another controller in its place would mean setting all three again.
    dictation::MacDictation* controller = dictation_.get();
    setShortcutTarget({[controller] { controller->begin(); },
                       [controller](std::optional<double> heldFor) { controller->endUtterance(heldFor); },
                       [controller] { controller->lockHandsFree(); }});
    setDictationActivity([controller] {
        using K = dictation::DictationPhase::Kind;
        const auto& phase = controller->phase();
        // Transcribing counts as dictating too. When the key is released and the text is still
        // being worked out, an update decision is therefore still held.
        return DictationActivity{phase.is(K::listening) || phase.is(K::transcribing), controller->lastDictationEnded()};
    });
    QPointer<MacAppModel> self(this);
    // The controller reports the end before its phase has left transcribing; the updates look at the
    // activity once it has settled, or a decision held for the dictation would wait for the next poll.
    controller->onDictationEnded = [self] {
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
        Async<MacTranslation::TranslationResult>::Promise promise;
        controller->translateText(text, target, styles).then([promise](std::variant<QString, TransportError> result) {
            // The two possible results are turned into the form the translation expects: the text
            // as it is, or the transport error as a description.
            if (auto* text = std::get_if<QString>(&result))
                promise.resolve(*text);
            else
                promise.resolve(std::unexpected(dictation::describe(std::get<TransportError>(result))));
        });
        return promise.future();
    };
}

void MacAppModel::attachNotch(const AppNotchDesktop& desktop, std::shared_ptr<DictionaryService> learnedWords) {
    // A second call is ignored, so the strip and its dictionary are never replaced while in use.
    if (!dictation_ || notch_) return;
    // learnedWords_ has to be set before the strip, which gets a reference to it. It is also
    // declared before notch_, so it is destroyed after it.
    learnedWords_ = learnedWords ? std::move(learnedWords)
                                 : std::make_shared<LiveDictionary>(DictionaryClient(transport()));
    notch_ = std::make_unique<AppNotchWiring>(*this, *dictation_, *learnedWords_, desktop);
}

ControlPlaneTransport MacAppModel::transport() {
    return ControlPlaneTransport(controlPlaneBase_, controlPlaneSession_, tokenProvider(), d_.clock);
}

// Reads the user only in the signedIn state, so callers can treat an empty result as nobody signed
// in.
std::optional<AuthUser> MacAppModel::signedInUser() const {
    if (auth_->state().kind != AuthStore::State::Kind::signedIn) return std::nullopt;
    return auth_->state().user;
}

// The shortcut counts as live only while the session runs, so a change here also announces
// isShortcutLive. The field is set before the signals, so listeners read the new value.
void MacAppModel::setRunning(bool running) {
    if (isRunning_ == running) return;
    isRunning_ = running;
    emit isRunningChanged();
    emit isShortcutLiveChanged();
}

void MacAppModel::handleShortcutPress() {
    // Both conditions are checked on each event, so switching the shortcut off takes effect here
    // without stopping the key watch.
    if (!isRunning_ || !isHotKeyAvailable_) return;
    if (shortcutTarget_.begin) shortcutTarget_.begin();
    // The strip is told after the dictation has been asked to begin, not before.
    if (notch_) notch_->shortcutPressed();
}

void MacAppModel::handleShortcutRelease(std::optional<double> heldFor) {
    if (!isRunning_ || !isHotKeyAvailable_) return;
    if (shortcutTarget_.endUtterance) shortcutTarget_.endUtterance(heldFor);
}

void MacAppModel::handleShortcutLock() {
    if (!isRunning_ || !isHotKeyAvailable_) return;
    if (shortcutTarget_.lockHandsFree) shortcutTarget_.lockHandsFree();
    if (notch_) notch_->refreshVisible();
}

void MacAppModel::setHotKeyAvailable(bool available) {
    if (isHotKeyAvailable_ == available) return;
    isHotKeyAvailable_ = available;
    emit isHotKeyAvailableChanged();
}

void MacAppModel::setNotchAvailable(bool available) {
    if (isNotchAvailable_ == available) return;
    isNotchAvailable_ = available;
    emit isNotchAvailableChanged();
    // Told last, when isNotchAvailable_ already holds the new value.
    if (notch_) notch_->notchAvailabilityChanged(available);
}

// --- Signed-in session ---

void MacAppModel::setSessionActive(bool active) {
    // The user can be empty even when active is true. The account is then reported as none, and
    // the history and the statistics are not pointed at anyone.
    const auto user = signedInUser();
    // The per-account models start over on every switch, so one account's data never reaches the next.
    settings_->reset();
    connections_->reset();
    // A document still expected for the previous session must not attach the language
    // synchronisation to this one.
    languageSyncPending_ = false;
    emit sessionSwitched(active);

    if (active) {
        d_.telemetry.app.accountChanged(user ? std::optional(MacTelemetry::User{user->id, user->email}) : std::nullopt);
        d_.telemetry.attribution.claimDownloadTokens(*attribution_);
        if (user && d_.historySync) d_.historySync->setUser(user->id);
        if (user) stats_->setAccount(user->id);
        if (isRunning_) {
            // A second report of the same session: the preferences were reset above, so load them again.
            languageSyncPending_ = true;
            settings_->load();
            return;
        }
        // The watch starts before setRunning announces isShortcutLive, so listeners that read it
        // find the watch already started.
        if (pushToTalk_) pushToTalk_->start();
        setRunning(true);
        if (updateWatcher_) updateWatcher_->start();
        if (notch_) notch_->sessionStarted();
        // Set before the load, so that a document arriving during the call is not missed by
        // preferencesDocumentArrived.
        languageSyncPending_ = true;
        settings_->load();
        stats_->refreshIfNeeded();
        return;
    }

    // These steps run even if the session never started, since they clear what belongs to an
    // account. Only the part below the isRunning_ check depends on a running session.
    d_.telemetry.app.accountChanged(std::nullopt);
    if (d_.historySync) d_.historySync->stop();
    languageSync_->detachLanguageSync();
    stats_->reset();
    if (updateWatcher_) updateWatcher_->stop();
    if (!isRunning_) return;
    // A hold still active ends as a release, which still reaches the dictation while the session runs.
    if (pushToTalk_) pushToTalk_->stop();
    // Called on the target directly, so a dictation ends here even when the shortcut is switched
    // off or no key is held, as in hands-free. No held time is given because no key release was
    // measured.
    if (shortcutTarget_.endUtterance) shortcutTarget_.endUtterance(std::nullopt);
    // Nothing of the account's dictation outlives it: the capture and the gateway session go too.
    if (dictation_) dictation_->shutdown();
    ORV_LOG(appStrip) << "strip withdrawn — the session ended";
    if (notch_) notch_->sessionEnded();
    // Comes last, because handleShortcutRelease ignores everything once this is false, including
    // the release that stopping the watch can produce.
    setRunning(false);
}

void MacAppModel::preferencesDocumentArrived() {
    // The language synchronisation attaches only once the account's preferences document has arrived (the
    // tones may come first): before that it would take an account with a language block for a new one.
    if (!languageSyncPending_ || !isRunning_) return;
    // Cleared before attaching, so each load attaches at most once and later documents of the same
    // session pass by.
    languageSyncPending_ = false;
    languageSync_->attachLanguageSync(*settings_);
}

void MacAppModel::refreshOnActivation() {
    // A pending required update is presented whether or not anyone is signed in; only the history
    // synchronisation needs a user.
    d_.requiredUpdate.presentIfPending();
    if (!signedInUser()) return;
    if (d_.historySync) d_.historySync->syncNow();
}

void MacAppModel::networkBecameAvailable() {
    // The login is rechecked first, and the statistics are refreshed only if a user is signed in
    // at that moment.
    auth_->recheckIfOffline();
    if (signedInUser()) stats_->refresh();
}

// --- Updates ---

DictationActivity MacAppModel::dictationActivity() const {
    return dictationActivity_ ? dictationActivity_() : DictationActivity::idle();
}

// While a dictation runs nothing is recorded, so a held decision changes neither
// lastUpdateDecision_ nor the badge until it is handed back.
void MacAppModel::applyUpdateDecision(const UpdateDecision& decision) {
    if (dictationActivity().isDictating) {
        // Kept, not dropped: the end of the dictation hands it back (a required update must not wait for
        // the next timer).
        ORV_LOG_DEBUG(appStrip) << "decision held: the user is dictating";
        if (updateWatcher_) updateWatcher_->holdDecision(decision);
        return;
    }
    // Only the signal is limited to real changes. A repeated decision still reaches the
    // required-update screen and starts another background check.
    if (lastUpdateDecision_ != decision) {
        lastUpdateDecision_ = decision;
        emit lastUpdateDecisionChanged();
    }
    d_.requiredUpdate.noteDecision(decision);
    if (decision.isNone()) {
        ORV_LOG_DEBUG(appStrip) << "no update to offer";
        return;
    }
    // Reading the offer relies on the isNone() return above; without it, an empty decision would
    // be dereferenced.
    const UpdateOffer& offer = *decision.offer();
    MacUpdateNotice::recordFirstSeen(offer.version, d_.clock.wallNow(), d_.defaults);
    ORV_LOG(appStrip) << (decision.isRequired() ? "update required: " : "update available: ") << offer.version
                      << " build " << offer.buildNumber;
    if (updater_) updater_->checkInBackground();
}

void MacAppModel::stageChanged(const UpdateStage& stage) {
    if (updateStage_ != stage) {
        updateStage_ = stage;
        emit updateStageChanged();
    }
    QPointer<MacAppModel> self(this);
    // The stage is passed on even when it has not changed, with a way back: the chosen action goes
    // to the updater's driver, or nowhere if the model or the updater is gone.
    d_.requiredUpdate.setStage(stage, [self](UpdateAction action) {
        if (self && self->updater_) self->updater_->userDriver().perform(action);
    });
}

void MacAppModel::dictationEnded() {
    if (updateWatcher_) updateWatcher_->noteDictationFinished();
}

bool MacAppModel::showsUpdateBadge() const {
    if (!lastUpdateDecision_.isNone()) return true;
    using K = UpdateStage::Kind;
    if (updateStage_.is(K::found) || updateStage_.is(K::readyToRelaunch)) return true;
    // A failure counts only when it concerns an offer. A check that failed without finding a
    // version shows no badge, while a failure with a version at hand does.
    return updateStage_.is(K::failed) && updateStage_.offer().has_value();
}

// --- Deep links ---

void MacAppModel::handleDeepLink(const QString& text) {
    // Screen links are tried first and end here, so they never reach a flow waiting for the
    // browser.
    if (const auto screen = screens::MacOpenLinks::parseScreen(text)) {
        if (d_.activate) d_.activate();
        ORV_LOG(appStrip) << "opened from an email link — " << screens::toString(*screen);
        d_.openLinks.setPending(*screen);
        return;
    }
    // Links of other schemes are dropped before the application is brought forward.
    if (UrlText::scheme(text) != QLatin1String("orvelle")) return;
    if (d_.activate) d_.activate();
    // The host is taken out for the log only, which shows "?" when the link has none. The full
    // link is not logged.
    const QString host = UrlText::host(text).value_or(QStringView()).toString();
    const QString hostText = host.isEmpty() ? QStringLiteral("?") : host;
    // Delivered after the current event, as the waiting flows expect to be resumed from the event loop.
    // The text goes as it came: the waiting flows compare the host as written.
    QPointer<MacAppModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text, hostText] {
            if (!self) return;
            if (self->d_.browserReturn.deliver(text)) {
                ORV_LOG(appStrip) << "returned from the browser — " << hostText;
            } else {
                ORV_LOG(appStrip) << "a orvelle link nobody was waiting for — " << hostText;
            }
        },
        Qt::QueuedConnection);
}

void MacAppModel::openMainWindow() {
    // Either step may be absent. Before the window exists, this only brings the application
    // forward.
    if (d_.activate) d_.activate();
    if (d_.showMainWindow) d_.showMainWindow();
}

// --- Reports ---

void MacAppModel::signInOutcome(const AuthStore::SignInOutcome& outcome) {
    auto& telemetry = d_.telemetry.app;
    // Without a pending method there is no sign-in attempt to report on, so the outcome is passed
    // over.
    if (!telemetry.pendingSignInMethod) return;
    const AuthMethod method = *telemetry.pendingSignInMethod;
    if (outcome.cancelled) {
        // A cancellation ends the attempt and forgets its method. A failure below keeps it, so
        // another failure of the same attempt is still reported under that method.
        telemetry.pendingSignInMethod.reset();
        d_.telemetry.telemetry.track(TelemetryEvent::signupCancelled(method));
        return;
    }
    using R = AuthStore::SignInOutcome::Reason;
    // Everything that is not a cancellation is tracked as a failure from here on. The starting
    // value also covers a reason that no case matches.
    SignupError error = SignupError::other;
    switch (outcome.reason) {
        case R::wrongCode: error = SignupError::wrongCode; break;
        case R::codeExpired: error = SignupError::codeExpired; break;
        case R::providerError: error = SignupError::providerError; break;
        case R::network: error = SignupError::network; break;
        case R::rateLimited: error = SignupError::rateLimited; break;
        case R::other: error = SignupError::other; break;
    }
    d_.telemetry.telemetry.track(TelemetryEvent::signupFailed(method, error));
}

void MacAppModel::connectorOutcome(const QString& tool, const ConnectionsModel::Outcome& outcome) {
    // The number of connected tools is read at the time of the report, and is 0 if there is no
    // connections model.
    d_.telemetry.app.connectorOutcome(tool, outcome, connections_ ? connections_->connectedTools().size() : 0);
}

}  // namespace orvelle

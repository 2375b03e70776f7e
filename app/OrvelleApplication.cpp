/*
 * Wires the application together at start and takes it apart at exit. The constructor works from
 * the bottom up: telemetry, identity, history and updates, then the X11 connection with the
 * desktop services that use it, then the model that is handed all of these, and last the window,
 * the tray and the uninstall watch. Later objects are given references or raw pointers to earlier
 * ones, so the destructor releases them in the opposite order. Closures handed out before their
 * target exists look up the member pointer when they run, which lets the model be built ahead of
 * the window it asks for.
 */
#include "app/OrvelleApplication.h"

#include "app/AppLog.h"
#include "app/DesktopEntry.h"
#include "app/DashboardView.h"
#include "app/MenuBarPanel.h"
#include "app/MainWindow.h"
#include "app/SyncFolderChooser.h"
#include "app/TrayController.h"
#include "core/Addresses.h"
#include "core/Endpoints.h"
#include "dictation/StreamGateway.h"
#include "telemetry/AnalyticsDeployment.h"
#include "core/LegalLinks.h"
#include "dictation/PulseDictationAudio.h"
#include "dictation/X11DictationDesktop.h"
#include "identity/QuorrelRepository.h"
#include "input/desktop/AtSpiAccessibility.h"
#include "input/desktop/GlobalInputMonitor.h"
#include "input/desktop/OwnWindowsInputMonitor.h"
#include "input/desktop/X11OwnWindows.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11Keyboard.h"
#include "input/desktop/X11ModifierWatch.h"
#include "input/desktop/X11RawInput.h"
#include "input/desktop/X11Workspace.h"
#include "input/text/KeystrokeInsertion.h"
#include "input/text/FocusedElementProbe.h"
#include "input/text/Selection.h"
#include "input/text/CorrectionWatcher.h"
#include "notch/FieldSelectionProbe.h"
#include "notch/X11CompositorWatch.h"
#include "notch/NotchPanelWindow.h"
#include "notch/NotchReduceMotion.h"
#include "notch/NotchScreenInfo.h"
#include "notch/X11NotchInputMonitor.h"
#include "ui/DisplayLookup.h"
#include "ui/TextMeasurer.h"
#include "identity/UrlSchemeChannel.h"
#include "onboarding/LinuxPermissions.h"
#include "storage/SyncFolderKeys.h"
#include "platform/WorkerQueue.h"
#include "platform/InstallTree.h"
#include "settingsmodels/DeleteEverythingModel.h"
#include "settingsmodels/DesktopSelectionAccess.h"
#include "settings/UninstallWatcher.h"
#include "services/ConnectRedirect.h"
#include "speech/audio/AudioInputDevice.h"
#include "speech/audio/InputDeviceWatch.h"
#include "speech/audio/Microphones.h"
#include "speech/audio/PulseContext.h"
#include "storage/HistoryServices.h"
#include "storage/HistorySyncCoordinator.h"
#include "telemetry/TelemetryStack.h"
#include "updates/BlockingWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QStyleHints>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvelle::app {

namespace {

// Qt derives this path from the application's and organisation's names, so a change of either name
// moves the folder that telemetry is given.
QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace

// What the dictation reaches on this desktop: the sound server and microphones, the keyboard, the
// accessibility bus and the input monitor. The structs it fills go to `hooks`.
struct OrvelleApplication::DictationServices {
    // Members are built in the order of their declarations below, not in the order of this list,
    // and many take a reference to an earlier one: keys needs keyboard and workspace, selection
    // needs accessibility and keys. Keep a member below everything it is given. The parameters
    // defaults and clock hide the members of the same names here, which matters because
    // microphones uses both before those members are bound.
    DictationServices(input::X11Connection& x, input::X11RawInput& raw, platform::AccessibilityBus& accessibilitySwitch, Clock& clock,
                      UserDefaults& defaults, HookRecord& hooks)
        : keyboard(x, raw, clock),
          workspace(x),
          keys(keyboard, workspace),
          selection(accessibility, workspace, keys, *QGuiApplication::clipboard(), clock),
          selectionAccess(selection, keys, accessibility, workspace, *QGuiApplication::clipboard()),
          probe(selection),
          monitor(raw),
          ownWindows(x),
          ownInput(monitor, [this] { return ownWindows.pointerInside(); }),
          reads(pulse),
          microphones(speech::InputDeviceWatch::create(pulse, reads), defaults, clock),
          permissions(&reads, accessibilitySwitch, [this] {
              // The permissions exist before the model does, and calling an empty std::function
              // throws, so until the constructor of OrvelleApplication fills in the retry this
              // does nothing.
              if (retryShortcut) retryShortcut();
          }),
          defaults(defaults),
          clock(clock),
          corrections(selection, ownInput),
          selectionProbe(probe),
          notchMonitor(hooks.note<6>(
              QStringLiteral("X11NotchInputMonitor::Parts"),
              notch::X11NotchInputMonitor::Parts{
                  .input = ownInput,
                  .clock = clock,
                  .doubleClickInterval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()),
                  .pixelRatio = qGuiApp->devicePixelRatio(),
                  .initialPointer = [] { return QPointF(QCursor::pos()); },
                  .hasKeyboard = [] { return QGuiApplication::focusWindow() != nullptr; },
              })),
          compositor(x) {}

    // The strip's desktop: Qt's screens and fonts, no camera cutout, the raw-input monitors, the field
    // probe's selection check and the real windows.
    AppNotchDesktop notch() {
        // The model receives this bundle through attachNotch once it is built. The panel factory
        // captures this struct, so it may be called only while dictation_ lives; the destructor
        // releases the model first for that reason.
        return AppNotchDesktop{
            .measurer = measurer,
            .screens = screens,
            .screenInfo = screenInfo,
            .monitor = notchMonitor,
            .selection = selectionProbe,
            .microphones = microphones,
            .corrections = corrections,
            .makePanel = [this]() -> std::unique_ptr<notch::NotchPanelSurface> {
                // Each call makes a new window that the caller owns, while the measurer, the
                // compositor watch and the register of own windows are the shared ones. Passing
                // ownWindows here is what ties the strip's window to the test in ownInput.
                return std::make_unique<notch::NotchPanelWindow>(measurer, compositor, ownWindows);
            },
            .makeCoachMark = []() -> std::unique_ptr<notch::NotchCoachSurface> {
                return std::make_unique<notch::NotchCoachWindow>();
            },
        };
    }

    // Each call makes a new audio object over the same sound server connection, reads and
    // microphones. The model gets this as a closure and so decides when it is made.
    std::shared_ptr<dictation::AudioSystemPort> audio() {
        return std::make_shared<dictation::PulseDictationAudio>(pulse, reads, microphones, defaults, clock);
    }
    // The desktop gets ownInput as its monitor, not the raw monitor, so presses on the strip's own
    // controls are told apart from presses in other applications. The same holds for corrections
    // and notchMonitor.
    std::shared_ptr<dictation::DesktopPort> desktop(HookRecord& hooks) {
        return std::make_shared<dictation::X11DictationDesktop>(hooks.note<7>(QStringLiteral("X11DictationDesktop::Parts"), dictation::X11DictationDesktop::Parts{
            .probe = probe,
            .keys = keys,
            .selection = selection,
            .accessibility = accessibility,
            .workspace = workspace,
            .monitor = ownInput,
            .clipboard = *QGuiApplication::clipboard(),
        }));
    }

    input::X11Keyboard keyboard;
    input::X11Workspace workspace;
    input::AtSpiAccessibility accessibility;
    input::KeystrokeInsertion keys;
    input::Selection selection;
    settingsmodels::DesktopSelectionAccess selectionAccess;  // the selection translation's
    input::FocusedElementProbe probe;
    input::X11GlobalInputMonitor monitor;
    // The strip's window: a press lands on us only on its controls, as elsewhere it lets clicks through.
    input::X11OwnWindows ownWindows;
    // Asks ownWindows for the pointer's place when the predicate runs, so it must stay declared
    // after both monitor and ownWindows.
    input::OwnWindowsInputMonitor ownInput;  // presses on the strip's controls are ours, not the other applications'
    // The order of these three matters: reads is built over pulse, and microphones takes a device
    // watch made from both. Destruction runs backwards, so the connection goes after its users.
    speech::PulseContext pulse;
    speech::PulseInputDeviceReads reads;
    speech::Microphones microphones;
    // Turning accessibility on lets the shortcut try its system-wide watch again.
    std::function<void()> retryShortcut;
    // Declared after retryShortcut because its callback reads that member; in this order the
    // function is already constructed, though empty, when permissions is built, and is destroyed
    // only after it.
    onboarding::LinuxPermissions permissions;
    UserDefaults& defaults;
    Clock& clock;
    input::CorrectionWatcher corrections;
    notch::FieldSelectionProbe selectionProbe;
    // The double-click interval and the pixel ratio are read once, when this is built, so a later
    // change of either does not reach it through these values. The pointer position and the
    // keyboard focus are passed as functions and give the state at the time of the call.
    notch::X11NotchInputMonitor notchMonitor;
    ui::FontMetricsMeasurer measurer;
    ui::QtScreenList screens;
    notch::ConfiguredNotchScreenInfo screenInfo;
    notch::X11CompositorWatch compositor;  // without one the strip's window is cut to its outline
};

QString OrvelleApplication::version() { return QStringLiteral(ORVELLE_VERSION); }

// The number comes from a build-time macro as text. Text such as 412 gives 412, while empty text
// or a word fails the conversion and gives no value, so callers can tell an unnumbered build from
// build 0.
std::optional<qint64> OrvelleApplication::buildNumber() {
    bool ok = false;
    const qint64 n = QString::fromLatin1(ORVELLE_BUILD_NUMBER).toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// Starts from the built-in configuration and replaces single fields with those the user defaults
// hold. The constructor calls it once and hands the result to both the repository and the model,
// so the two agree and a changed override takes effect at the next start.
identity::AuthConfig OrvelleApplication::authConfig(const UserDefaults& defaults) {
    identity::AuthConfig config = identity::AuthConfig::current();
    if (const auto url = defaults.string(identityURLKey); url && !url->trimmed().isEmpty()) {
        // Blanks around the address and all slashes at its end are removed, so a value ending in
        // two slashes loses both. A value of slashes alone ends up empty, which QUrl counts as
        // invalid, and is refused below.
        QString text = url->trimmed();
        while (text.endsWith(u'/')) text.chop(1);
        const QUrl parsed(text, QUrl::StrictMode);
        // Tokens are sent to this address, so being well formed is not enough: mayCarryCredentials
        // must accept it too. A refused address is logged and the built-in one stays in force;
        // start-up goes on.
        if (parsed.isValid() && addresses::mayCarryCredentials(parsed)) {
            config.middlewareURL = text;
        } else {
            ORV_LOG_WARN(appStrip) << "identity address override refused: tokens travel only over TLS or to this machine";
        }
    }
    // The slug and the client ID are taken exactly as stored, without trimming; only an absent or
    // empty value keeps the built-in one.
    if (const auto slug = defaults.string(identitySlugKey); slug && !slug->isEmpty()) config.slug = *slug;
    if (const auto id = defaults.string(identityClientIDKey); id && !id->isEmpty()) config.clientId = *id;
    return config;
}

OrvelleApplication::OrvelleApplication(QApplication& app, std::unique_ptr<identity::UrlSchemeChannel> channel,
                                       const QString& programFolder)
    : app_(app), channel_(std::move(channel)) {
    Clock& clock = clock_;
    UserDefaults& defaults = defaults_;
    // Telemetry, the profile and the update check read the version from here on.
    QCoreApplication::setApplicationVersion(version());

    // An update installed by the previous run leaves the old tree beside the new one until now.
    const QString installRoot = updates::AppUpdater::installRootOf(programFolder);
    // An empty root skips this clean-up and, further down, also leaves the updater factory unset,
    // so both steps depend on the program running from an install tree that installRootOf
    // recognises.
    if (!installRoot.isEmpty()) platform::InstallTree::removePrevious(installRoot);

    DesktopEntry::registerUrlHandler(QCoreApplication::applicationFilePath(),
                                     QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));

    // Built early because the model, the window and the uninstall watch are all given it. It comes
    // after setApplicationVersion, since it reads the version.
    telemetry_ = std::make_unique<telemetry::TelemetryStack>(clock, defaults, accessibility_,
                                                  hooks_.note<4>(QStringLiteral("TelemetryStack::Settings"),
                                                              telemetry::TelemetryStack::Settings{
                                                                  .dataFolder = dataFolder(),
                                                                  .termsURL = legalLinks::terms(),
                                                                  .privacyURL = legalLinks::privacy(),
                                                                  .makeClient = telemetry::deploymentAnalyticsClientFactory(clock, defaults),
                                                              }));

    const identity::AuthConfig config = authConfig(defaults);
    // The repository and the model are given the same browserReturn_ object, so what one of them
    // registers or receives there is visible to the other.
    repository_ = identity::QuorrelRepository::makeDefault(config, browserReturn_, clock);

    // Has to run before buildModel, which dereferences the historySync_ and syncFolderKeys_ that
    // this call creates.
    const History history = buildHistory();

    // The factory keeps a plain pointer to this network manager, so it must outlive the model that
    // receives the factory. The destructor releases the model explicitly, before the remaining
    // members go.
    updateNetwork_ = std::make_unique<QNetworkAccessManager>();
    updates::AppUpdater::Factory factory;
    if (!installRoot.isEmpty()) {
        factory = updates::AppUpdater::feedUpdater(updateNetwork_.get(), installRoot, QStringLiteral("bin/orvelle"), buildNumber(),
                                          [] { QCoreApplication::quit(); });
    }

    // Each of these takes a reference to one before it: raw input to the connection, the shortcut
    // watch to raw input, the dictation services to both. The destructor undoes them in reverse.
    x11_ = std::make_unique<input::X11Connection>();
    rawInput_ = std::make_unique<input::X11RawInput>(*x11_);
    shortcutWatch_ = std::make_unique<input::X11ModifierWatch>(*rawInput_);
    dictation_ = std::make_unique<DictationServices>(*x11_, *rawInput_, accessibility_, clock, defaults, hooks_);

    // The strip's reduced motion, and the windows', follow the desktop's setting for the life of the process.
    reduceMotionWatch_ = std::make_unique<notch::NotchReduceMotionWatch>(defaults, motion_);

    updates::RequiredUpdate& required = requiredUpdate_;
    // The host is set before buildModel passes requiredUpdate_ to the model, so the model starts
    // with one in place.
    required.setWindowHost(std::make_shared<updates::BlockingWindowHost>(required, motion_));

    // The model needs the dictation services and the strip needs the model, so the strip is
    // attached in a second step. The shortcut's retry follows for the same reason, as it calls
    // into the model.
    buildModel(config, factory, history);
    model_->attachNotch(dictation_->notch());
    dictation_->retryShortcut = [this] {
        if (model_) model_->pushToTalk().requestAccessibility();
    };
    // Its one hook, the shortcut's retry, is set only now that the model exists.
    hooks_.record<24>(QStringLiteral("OrvelleApplication::DictationServices"), *dictation_);

    window_ = std::make_unique<MainWindow>(*model_, *telemetry_);
    tray_ = std::make_unique<TrayController>(
        *model_, [this] { activate(); }, [] { QCoreApplication::quit(); });

    connect(&app_, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) model_->refreshOnActivation();
    });
    // With the model as receiver, Qt drops this connection when the model is destroyed, so a link
    // arriving during shutdown is not delivered to a dead object.
    connect(channel_.get(), &identity::UrlSchemeChannel::urlArrived, model_.get(), &AppModel::handleDeepLink);

    model_->auth().startSessionWatch();
    window_->show();
    ORV_LOG(appStrip) << "main window shown";

    startUninstallWatch(updates::AppUpdater::ownInstallOf(
        programFolder, QDir(programFolder).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName())));
}

// Creates the folder keys and the sync coordinator as members and returns two closures for the
// model. Both closures share ownership of the secure store, so they remain usable after this
// function returns.
OrvelleApplication::History OrvelleApplication::buildHistory() {
    // History: one store per user through the process's cache; synchronisation through a shared folder
    // when the user has chosen one.
    const auto secureStore = std::make_shared<storage::SecureStore>(storage::applicationSecureStore());
    auto storeFor = [secureStore](const QString& userID) {
        // The factory passed here captures the user ID by reference, so it is valid only for the
        // duration of this call. Going through the shared cache gives the coordinator and the
        // model the same store for the same user.
        return storage::sharedHistoryStores().store(userID, [&] {
            // The history folder is made here, when a store first needs it.
            const auto directory = storage::historyStoreDirectory();
            if (directory) storage::makePrivateHistoryFolder(*directory);
            return storage::makeHistoryStore(userID, directory, *secureStore);
        });
    };
    // The sync folder's journal is sealed under the folder's own key, which the folder carries sealed
    // under the user's passphrase; the keychain keeps each folder's once opened.
    syncFolderKeys_ = std::make_unique<storage::SyncFolderKeys>(secureStore, platform::cloud::PassphrasePolicy{});
    // The callbacks read model_ and historySync_ when they run. The model is built later and
    // released earlier than the coordinator, hence the null check on it; historySync_ itself is
    // set only once this construction has finished.
    historySync_ = std::make_unique<storage::HistorySyncCoordinator>(
        QStringLiteral("iCloud.com.tarnwick.orvelle"), [] { return storage::historyStoreDirectory(); }, storeFor,
        [this] {
            if (model_) model_->historyChangedElsewhere();
        },
        defaults_,
        [this](const QString&, std::function<void(storage::HistorySyncCoordinator::Container)> done) {
            const auto folder = historySync_->folder();
            // Without a chosen folder the request is still answered, with a null container, so
            // that the caller is not left waiting. Otherwise done moves on to the folder keys,
            // which then have to answer.
            if (!folder) return done(nullptr);
            syncFolderKeys_->open(*folder, std::move(done));
        },
        clock_);

    // An old single history file is split per user before a screen first loads a list.
    auto migrateLegacy = [secureStore] { storage::migrateLegacyHistory(storage::historyStoreDirectory(), *secureStore); };
    return History{.storeFor = storeFor, .migrateLegacy = migrateLegacy};
}

void OrvelleApplication::buildModel(const identity::AuthConfig& config, const updates::AppUpdater::Factory& factory,
                                    const History& history) {
    UserDefaults& defaults = defaults_;
    // Services passed by dereference or as raw pointers must exist by now, which fixes this call's
    // place in the constructor. The window does not exist yet, so the folder chooser and activate
    // get closures that look it up on use.
    model_ = std::make_unique<AppModel>(AppModel::Dependencies{
        .clock = clock_,
        .defaults = defaults_,
        .repository = *repository_,
        .telemetry = *telemetry_,
        .requiredUpdate = requiredUpdate_,
        .browserReturn = browserReturn_,
        .openLinks = openLinks_,
        .applicationIcons = applicationIcons_,
        .motion = motion_,
        .selectionReader = dictation_->selectionAccess,
        .selectionTypist = dictation_->selectionAccess,
        .authConfig = config,
        .currentBuild = buildNumber(),
        .updaterFactory = factory,
        .updateTriggers = updates::UpdateWatcher::Triggers::system(),
        .networkWatch = [] { return platform::makeQtNetworkPathWatch(); },
        .wakeWatch = [] { return platform::makeLogindWakeWatch(); },
        .historySync = *historySync_,
        .syncFolderKeys = *syncFolderKeys_,
        .chooseSyncFolder = SyncFolderChooser::over([this]() -> QWidget* { return window_.get(); }),
        .historyStoreFor = history.storeFor,
        .migrateLegacyHistory = history.migrateLegacy,
        .activate = [this] { activate(); },
        .isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
        .openInBrowser = &services::DefaultBrowserConnectRedirect::openInDefaultBrowser,
        .shortcutWatch = shortcutWatch_.get(),
        .dictationAudio = [this] { return dictation_->audio(); },
        .dictationDesktop = [this] { return dictation_->desktop(hooks_); },
        .dictationGateway =
            [this, &defaults](std::shared_ptr<TokenProviding> tokens) {
                // The gateway's address is a function that reads the defaults whenever it is
                // called, so it is not fixed at start. Its captured reference refers to the member
                // defaults_, not to this function's local name, and so stays valid after the
                // return.
                return std::make_shared<dictation::StreamGateway>(
                    hooks_.note<6>(QStringLiteral("StreamGateway::Parts"),
                                dictation::StreamGateway::Parts{
                                    .url = [&defaults] { return Endpoints::gatewayURL(defaults); },
                                    .tokens = std::move(tokens),
                                    .clock = clock_,
                                    .context = this,
                                }));
            },
        .permissions = dictation_->permissions,
        .microphones = dictation_->microphones,
        .scheduleRelaunch =
            [] { return settingsmodels::relaunchAfterDeleteAll(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath()); },
        .quit = [] { QCoreApplication::quit(); },
    });
}

void OrvelleApplication::startUninstallWatch(const QString& folder) {
    // Moving the installed tree (or, where the tree is not the program's alone, the program file) to the
    // Trash asks why.
    telemetry::TelemetryStack* telemetry = telemetry_.get();
    // The report closure holds a plain telemetry pointer. That works because the destructor resets
    // this watcher first and leaves telemetry_ to the later destruction of the members.
    uninstallWatcher_ = std::make_unique<settings::UninstallWatcher>(
        folder,
        hooks_.note<3>(QStringLiteral("UninstallWatcher::Services"), settings::UninstallWatcher::Services{
            .reportUninstalled =
                [telemetry](std::optional<QString> reason, std::optional<QString> detail) {
                    telemetry->telemetry.track(TelemetryEvent::appUninstalled(std::move(reason), std::move(detail)));
                    // Flushing directly after tracking matters because the quit hook below can end
                    // the process soon afterwards, with no later moment for sending.
                    telemetry->telemetry.flush();
                },
            .quit = [] { QCoreApplication::quit(); },
            .homeTrash = {},  // empty: the desktop's own rule, $XDG_DATA_HOME/Trash
        }),
        clock_, motion_);
    uninstallWatcher_->start();
}

// Delegates with the running program's own folder, which the other constructor uses to find the
// install root and the tree to watch.
OrvelleApplication::OrvelleApplication(QApplication& app, std::unique_ptr<identity::UrlSchemeChannel> channel)
    : OrvelleApplication(app, std::move(channel), QCoreApplication::applicationDirPath()) {}

OrvelleApplication::~OrvelleApplication() {
    // From here down each object goes before those it was given: the watcher, tray and window
    // before the model, the model before the dictation services, and these before the X11 input
    // they listen to. Since reset clears the pointer before deleting, callbacks that test model_
    // or window_ already find null while the object is being destroyed.
    uninstallWatcher_.reset();
    tray_.reset();
    window_.reset();
    model_.reset();
    reduceMotionWatch_.reset();
    dictation_.reset();
    shortcutWatch_.reset();
    rawInput_.reset();
    x11_.reset();
    // The sync folder's work was cancelled with its owners. A write under way is given a moment to end
    // whole; a read that hangs (a folder on a mount that is gone) is left behind, and the process ends.
    historySync_.reset();
    // Waits at most 1.5 seconds, and only after historySync_ is gone. A false result is just
    // logged, so a folder that does not answer cannot hold up the exit.
    if (!platform::WorkerQueue::settle(std::chrono::milliseconds(1500)))
        ORV_LOG_WARN(appStrip) << "quitting while the sync folder still does not answer";
}

// The model is given this before the window is built and can still call it after the destructor
// has released the window; in both cases the call does nothing.
void OrvelleApplication::activate() {
    if (window_) window_->bringForward();
}

}  // namespace orvelle::app

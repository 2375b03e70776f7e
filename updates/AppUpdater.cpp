/*
 * Drives an updater made by a factory and decides when it may check and when the application may
 * restart. The updater is created on first need, and its callbacks come back here as the delegate
 * while the driver handles the user's side. A relaunch that the policy refuses is kept as one
 * pending function. A repeating timer asks the policy again until that function may run.
 */
#include "updates/AppUpdater.h"

#include "updates/UpdatesLog.h"
#include "platform/FeedUpdater.h"
#include "platform/InstallTree.h"

#include <QDir>
#include <QPointer>

namespace orvelle::updates {

AppUpdater::AppUpdater(UpdateSettings settings, std::function<DictationActivity()> dictation,
                       OrvelleUserDriver::StageHandler onStage, Clock& clock, Factory factory, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      dictation_(std::move(dictation)),
      clock_(clock),
      factory_(std::move(factory)),
      driver_(std::move(onStage)) {
    // The driver keeps this handler, so it holds a guarded pointer and does nothing once the
    // object is gone. start() can fail, hence the second check before the updater is used.
    QPointer<AppUpdater> self(this);
    driver_.setOnRetry([self] {
        if (!self) return;
        self->start();
        if (self->updater_) self->updater_->checkForUpdates();
    });
}

AppUpdater::~AppUpdater() {
    // The updater refers to the driver and to this delegate: it goes first.
    updater_.reset();
}

// Can be called repeatedly: it does nothing once an updater runs, and after a failure the next
// call tries again with a new one.
void AppUpdater::start() {
    if (updater_ || !factory_) return;
    auto updater = factory_(driver_, *this);
    if (!updater) return;
    // Set before the updater starts, so that it does not begin checking on its own; downloads, by
    // contrast, need no asking.
    updater->setAutomaticallyChecks(false);
    updater->setAutomaticallyDownloads(true);
    // Reads the setting back, because the updater may refuse it. A refusal is logged and the start
    // goes on.
    if (!updater->automaticallyDownloads())
        ORV_LOG_ERROR(updates) << "automatic downloads were refused: the updater's setting \"automaticallyDownloads\" is not allowed in this build";
    if (const auto started = updater->start(); !started) {
        ORV_LOG_ERROR(updates) << "updater did not start: " << started.error().description;
        return;
    }
    // Stored only after a successful start, so a set updater_ means a running one.
    updater_ = std::move(updater);
    ORV_LOG(updates) << "updater started, feed " << settings_.feedURL().toString(QUrl::FullyEncoded);
}

// Not a pure query: asking may create and start the updater.
bool AppUpdater::canCheck() {
    start();
    return isStarted();
}

void AppUpdater::checkForUpdates() {
    start();
    if (updater_) updater_->checkForUpdates();
}

void AppUpdater::checkInBackground() {
    start();
    // An install that is already waiting makes a background check pointless. checkForUpdates() has
    // no such stop, so a check the user asks for still goes through.
    if (driver_.hasReadyInstall()) return;
    if (updater_) updater_->checkInBackground();
}

bool AppUpdater::checksAutomatically() const { return updater_ && updater_->automaticallyChecks(); }

void AppUpdater::setChecksAutomatically(bool on) {
    if (updater_) updater_->setAutomaticallyChecks(on);
}

// The kind of check is ignored, so dictation blocks checks requested by the user too. An empty
// result lets the check proceed, and without a dictation callback nothing is blocked.
std::optional<platform::UpdaterError> AppUpdater::mayCheckNow(platform::UpdaterCheckKind) {
    if (dictation_ && dictation_().isDictating) {
        ORV_LOG_DEBUG(updates) << "update check skipped: the user is dictating";
        return platform::UpdaterError{1, QStringLiteral("OrvelleMac.updates"), QStringLiteral("Not while dictating.")};
    }
    return std::nullopt;
}

QSet<QString> AppUpdater::channelsToAllow() {
    if (!settings_.usesCustomChannel()) return {};
    return {settings_.channel()};
}

QString AppUpdater::feedAddress() { return settings_.feedURL().toString(QUrl::FullyEncoded); }

bool AppUpdater::updateReadyOnQuit(const platform::UpdateFeedItem& item, std::function<void()> installNow) {
    ORV_LOG(updates) << "update downloaded and verified: build " << item.version << ", waiting for Restart";
    QPointer<AppUpdater> self(this);
    // Nothing is installed yet: the driver holds the offer, and its callback goes through
    // restartNow(), which asks the policy at the moment of the restart.
    driver_.readyToInstall(OrvelleUserDriver::offer(item), item.critical, [self, installNow] {
        if (self) self->restartNow(installNow);
    });
    return true;
}

void AppUpdater::cycleEnded(const platform::UpdaterError& error) {
    ORV_LOG(updates) << "update cycle ended early: " << error.description;
}

UpdateCheckKind AppUpdater::relaunchKind() const {
    return driver_.relaunchWasRequested() ? UpdateCheckKind::userInitiated : UpdateCheckKind::scheduled;
}

// False lets the relaunch go ahead at once. True means it is held, and `proceed` is then called
// from the timer.
bool AppUpdater::holdRelaunch(const platform::UpdateFeedItem&, std::function<void()> proceed) {
    const DictationActivity activity = dictation_ ? dictation_() : DictationActivity::idle();
    const auto refusal = settings_.policy().refusal(relaunchKind(), activity, clock_.wallNow());
    if (!refusal) return false;
    ORV_LOG(updates) << "relaunch postponed: " << toString(*refusal);
    postponedRelaunch_ = std::move(proceed);
    startRelaunchTimer();
    return true;
}

void AppUpdater::restartNow(std::function<void()> installNow) {
    const DictationActivity activity = dictation_ ? dictation_() : DictationActivity::idle();
    // Pressing Restart counts as the user's wish whatever the driver says; later attempts from the
    // timer use relaunchKind() instead.
    const auto refusal = settings_.policy().refusal(UpdateCheckKind::userInitiated, activity, clock_.wallNow());
    if (!refusal) {
        ORV_LOG(updates) << "installing the update the user asked for";
        if (installNow) installNow();
        return;
    }
    ORV_LOG(updates) << "restart postponed: " << toString(*refusal);
    // There is a single slot, shared with holdRelaunch(): a newer postponement replaces the older
    // one.
    postponedRelaunch_ = std::move(installNow);
    startRelaunchTimer();
}

void AppUpdater::startRelaunchTimer() {
    // Cancelling first keeps one timer running, and the 30 seconds start afresh with each
    // postponement. If dictation ends 10 seconds after a tick, the install follows about 20
    // seconds later.
    relaunchTimer_.cancel();
    relaunchTimer_ = clock_.every(std::chrono::seconds(30), this, [this] { relaunchTimerFired(); });
}

void AppUpdater::relaunchTimerFired() {
    if (!postponedRelaunch_) {
        relaunchTimer_.cancel();
        return;
    }
    const DictationActivity activity = dictation_ ? dictation_() : DictationActivity::idle();
    // A refusal leaves both the pending function and the timer in place, so the question is asked
    // again at the next tick.
    if (const auto refusal = settings_.policy().refusal(relaunchKind(), activity, clock_.wallNow())) {
        ORV_LOG_DEBUG(updates) << "relaunch still waiting: " << toString(*refusal);
        return;
    }
    // The slot is emptied and the timer cancelled before the call, so the function runs once.
    // Calling it last also means that a new postponement made from inside it would keep its own
    // timer.
    auto fn = std::exchange(postponedRelaunch_, nullptr);
    relaunchTimer_.cancel();
    ORV_LOG(updates) << "installing the update now that nothing is being dictated";
    fn();
}

// Recognises an install by its layout: for /opt/app/bin it gives /opt/app, provided that lib and
// share stand beside bin. Otherwise the result is empty.
QString AppUpdater::installRootOf(const QString& applicationDir) {
    const QDir bin(applicationDir);
    if (bin.dirName() != QLatin1String("bin")) return {};
    QDir root = bin;
    if (!root.cdUp() || !root.exists(QStringLiteral("lib")) || !root.exists(QStringLiteral("share"))) return {};
    return root.absolutePath();
}

QString AppUpdater::ownInstallOf(const QString& applicationDir, const QString& programFile) {
    const QString root = installRootOf(applicationDir);
    // The layout alone is not enough; the tree must also have an ownership record. Failing either,
    // the program file itself is taken as the install.
    if (!root.isEmpty() && platform::InstallTree::ownership(root)) return root;
    return programFile;
}

QByteArray AppUpdater::buildPublicKey() { return QByteArray::fromBase64(QByteArrayLiteral(ORVELLE_UPDATE_PUBLIC_KEY)); }

AppUpdater::Factory AppUpdater::feedUpdater(QNetworkAccessManager* network, const QString& installRoot,
                                            const QString& executable, std::optional<qint64> currentBuild,
                                            std::function<void()> quit) {
    // Values are captured by copy because the factory runs later, possibly more than once after
    // failed starts. The network manager is a bare pointer and must still exist then. The
    // configuration is built inside, since each updater takes it over by move.
    return [network, installRoot, executable, currentBuild, quit](platform::UpdaterUserDriver& driver,
                                                                   platform::UpdaterDelegate& delegate) {
        platform::FeedUpdater::Config config;
        config.installRoot = installRoot;
        config.executable = executable;
        config.currentBuild = currentBuild;
        config.publicKey = buildPublicKey();
        config.quit = quit;
        return std::make_unique<platform::FeedUpdater>(std::move(config), network, driver, delegate);
    };
}

}  // namespace orvelle::updates

#pragma once

#include "core/Clock.h"
#include "platform/UpdaterContract.h"
#include "updates/OrvelleUserDriver.h"
#include "updates/UpdatePolicy.h"
#include "updates/UpdateSettings.h"
#include "updates/Updating.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <functional>
#include <memory>

namespace orvelle::updates {

// The application's one contact with the updater: starts it lazily, asks it for checks, answers its
// questions, and keeps relaunches away from dictation (a held relaunch is retried every 30 s).
class AppUpdater : public QObject, public Updating, public platform::UpdaterDelegate {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<platform::SoftwareUpdater>(platform::UpdaterUserDriver&,
                                                                             platform::UpdaterDelegate&)>;

    AppUpdater(UpdateSettings settings, std::function<DictationActivity()> dictation,
               OrvelleUserDriver::StageHandler onStage, Clock& clock, Factory factory, QObject* parent = nullptr);
    ~AppUpdater() override;

    OrvelleUserDriver& userDriver() { return driver_; }
    const UpdateSettings& settings() const { return settings_; }

    void start();
    bool isStarted() const { return updater_ != nullptr; }
    // Whether this build can look for updates at all (it has the key, an install tree and the network):
    // starts the updater when it can. Without it nothing offers a check that could do nothing.
    bool canCheck();
    bool hasReadyInstall() const { return driver_.hasReadyInstall(); }
    bool isRelaunchHeld() const { return static_cast<bool>(postponedRelaunch_); }

    // Updating
    void checkForUpdates() override;
    void checkInBackground() override;
    bool checksAutomatically() const override;
    void setChecksAutomatically(bool on) override;

    // The updater's questions.
    std::optional<platform::UpdaterError> mayCheckNow(platform::UpdaterCheckKind kind) override;
    QSet<QString> channelsToAllow() override;
    QString feedAddress() override;
    bool updateReadyOnQuit(const platform::UpdateFeedItem& item, std::function<void()> installNow) override;
    bool holdRelaunch(const platform::UpdateFeedItem& item, std::function<void()> proceed) override;
    void cycleEnded(const platform::UpdaterError& error) override;

    // The updater the application runs: the feed updater over this install tree, with the build's key.
    static Factory feedUpdater(QNetworkAccessManager* network, const QString& installRoot, const QString& executable,
                               std::optional<qint64> currentBuild, std::function<void()> quit);
    // The install tree a running build came from: the folder above its bin/ folder; empty when the
    // program does not run from such a tree (a build folder, say), where nothing is installed. The
    // updater replaces it only when it is the program's own (platform::InstallTree::ownership); a
    // prefix shared with other programs gets the update offered as a download.
    static QString installRootOf(const QString& applicationDir);
    // What is the program's own to watch for an uninstall: its install tree when the tree is the
    // program's alone, otherwise the program file by itself.
    static QString ownInstallOf(const QString& applicationDir, const QString& programFile);
    // The build's update-signing public key (raw bytes; empty when the build has none).
    static QByteArray buildPublicKey();

private:
    void restartNow(std::function<void()> installNow);
    void startRelaunchTimer();
    void relaunchTimerFired();
    UpdateCheckKind relaunchKind() const;

    UpdateSettings settings_;
    std::function<DictationActivity()> dictation_;
    Clock& clock_;
    Factory factory_;
    OrvelleUserDriver driver_;
    std::unique_ptr<platform::SoftwareUpdater> updater_;
    std::function<void()> postponedRelaunch_;
    TimerHandle relaunchTimer_;
};

}  // namespace orvelle::updates

#pragma once

#include "platform/InstallTree.h"
#include "platform/UpdateFeed.h"
#include "platform/UpdaterContract.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QFile;
class QNetworkReply;
class QTemporaryDir;

namespace orvelle::platform {

// The application's own updater: reads the update feed, downloads the newest allowed build to a private
// temporary folder, checks its Ed25519 signature, unpacks it beside the install tree, swaps the trees and
// starts the new build. Every step is reported to the user driver; every question goes to the delegate.
// Nothing is unpacked or run without a valid signature, and feed and archives come only over https
// (or plain http from this machine, for local testing). Main thread only.
class FeedUpdater : public QObject, public SoftwareUpdater {
    Q_OBJECT
public:
    struct Config {
        QString installRoot;            // the tree the running build came from
        QString executable;             // the program to start, relative to the root ("bin/orvelle")
        QStringList relaunchArguments;
        std::optional<qint64> currentBuild;
        QByteArray publicKey;           // raw 32 bytes; without one the updater does not start
        InstallTree::SpaceProbe space;  // bytes free at a path; the file system's by default
        QString downloadFolder;         // where private download folders are made; the system's temp folder by default
        std::function<void()> quit;     // ends this process once the new build runs
    };

    FeedUpdater(Config config, QNetworkAccessManager* network, UpdaterUserDriver& driver, UpdaterDelegate& delegate,
                QObject* parent = nullptr);
    ~FeedUpdater() override;

    std::expected<void, UpdaterError> start() override;
    bool isStarted() const { return started_; }

    // The updater has no schedule of its own: the flag is kept for the application to read.
    bool automaticallyChecks() const override { return automaticChecks_; }
    void setAutomaticallyChecks(bool on) override { automaticChecks_ = on; }
    bool automaticallyDownloads() const override { return automaticDownloads_; }
    void setAutomaticallyDownloads(bool on) override { automaticDownloads_ = on; }

    void checkForUpdates() override;
    void checkInBackground() override;
    // Whether a cycle (check, download, or an update waiting to be installed) is under way.
    bool isBusy() const { return cycle_ != nullptr; }

    // Whether an address may serve the feed or an archive.
    static bool isAllowedSource(const QUrl& url);
    // The largest archive the updater downloads, whatever the feed states.
    static constexpr qint64 maxArchiveBytes = qint64(512) << 20;
    // The largest feed the updater reads; a feed lists a handful of short items.
    static constexpr qint64 maxFeedBytes = qint64(1) << 20;

private:
    struct Cycle;
    void check(UpdaterCheckKind kind);
    void feedArrived(quint64 id);
    void download(quint64 id, bool silent);
    void downloadFinished(quint64 id);
    void verifyAndStage(quint64 id);
    void stagingFinished(quint64 id, const std::expected<void, UpdaterError>& staged);
    void relaunch(quint64 id);
    void install(quint64 id);
    void fail(const UpdaterError& error);
    void endCycle();
    bool current(quint64 id) const;

    Config config_;
    QPointer<QNetworkAccessManager> network_;
    UpdaterUserDriver& driver_;
    UpdaterDelegate& delegate_;
    InstallTree tree_;
    bool started_ = false;
    bool automaticChecks_ = false;
    bool automaticDownloads_ = false;
    quint64 nextId_ = 1;
    std::unique_ptr<Cycle> cycle_;
    std::thread worker_;  // unpacking, at most one at a time
};

}  // namespace orvelle::platform

#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

#include <expected>

#include <functional>
#include <optional>

namespace orvelle::platform {

// One entry of the update feed.
struct UpdateFeedItem {
    QString version;         // the build number as the feed writes it
    QString displayVersion;  // the version shown to people
    std::optional<QString> description;
    QString channel;         // empty: the default channel
    bool critical = false;
    QUrl archiveURL;
    qint64 length = 0;       // bytes of the archive
    QByteArray signature;    // raw Ed25519 signature of the archive bytes; empty when unsigned

    bool operator==(const UpdateFeedItem&) const = default;
};

// A failure of the updater: a numeric code (the platform's codes where they exist: 640 no space,
// -1009 offline, -1005 connection lost, -1001 timed out), a domain and a sentence for people.
struct UpdaterError {
    int code = 0;
    QString domain;
    QString description;
};

namespace UpdaterErrorCode {
constexpr int noSpace = 640;
constexpr int notConnected = -1009;
constexpr int connectionLost = -1005;
constexpr int timedOut = -1001;
constexpr int noUpdate = 1001;
constexpr int downloadFailed = 2001;
constexpr int badSignature = 3001;
constexpr int notNewer = 3002;
constexpr int installFailed = 4001;
constexpr int relaunchFailed = 4002;
constexpr int feedUnreadable = 5001;
constexpr int insecureAddress = 5002;
constexpr int noKey = 5003;
}  // namespace UpdaterErrorCode

// The state of a found update when it is reported.
enum class UpdateItemState { notDownloaded = 0, downloaded = 1, installing = 2 };
// The user's answer to a found or ready update.
enum class UpdateUserChoice { install = 1, dismiss = 2 };
struct UpdatePermissionResponse {
    bool automaticChecks = false;
    bool sendSystemProfile = false;
};

// Everything the updater reports to the user interface, and the answers it waits for.
class UpdaterUserDriver {
public:
    virtual ~UpdaterUserDriver() = default;
    virtual void requestPermission(std::function<void(UpdatePermissionResponse)> reply) = 0;
    virtual void userInitiatedCheckStarted(std::function<void()> cancellation) = 0;
    virtual void updateFound(const UpdateFeedItem& item, UpdateItemState state,
                             std::function<void(UpdateUserChoice)> reply) = 0;
    virtual void releaseNotesDownloaded(const QByteArray& data) = 0;
    virtual void releaseNotesFailed(const UpdaterError& error) = 0;
    virtual void updateNotFound(const UpdaterError& error, std::function<void()> acknowledgement) = 0;
    virtual void updaterFailed(const UpdaterError& error, std::function<void()> acknowledgement) = 0;
    virtual void downloadStarted(std::function<void()> cancellation) = 0;
    virtual void downloadExpectedLength(quint64 length) = 0;
    virtual void downloadReceived(quint64 length) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double fraction) = 0;
    virtual void readyToInstallAndRelaunch(std::function<void(UpdateUserChoice)> reply) = 0;
    virtual void installing(bool applicationTerminated, std::function<void()> retryTerminating) = 0;
    virtual void installedAndRelaunched(bool relaunched, std::function<void()> acknowledgement) = 0;
    virtual void bringToFront() = 0;
    virtual void dismissInstallation() = 0;
};

enum class UpdaterCheckKind { userInitiated, background };

// The questions the updater asks the application.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // An error refuses the check.
    virtual std::optional<UpdaterError> mayCheckNow(UpdaterCheckKind kind) = 0;
    virtual QSet<QString> channelsToAllow() = 0;
    virtual QString feedAddress() = 0;
    // A downloaded, verified update waits for the application; true: it keeps waiting, and installNow
    // installs and relaunches.
    virtual bool updateReadyOnQuit(const UpdateFeedItem& item, std::function<void()> installNow) = 0;
    // May the application relaunch now to finish installing? true: hold it; proceed continues later.
    virtual bool holdRelaunch(const UpdateFeedItem& item, std::function<void()> proceed) = 0;
    virtual void cycleEnded(const UpdaterError& error) = 0;
};

}  // namespace orvelle::platform

namespace orvelle::platform {

// The updater as the application drives it.
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;
    virtual std::expected<void, UpdaterError> start() = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual bool automaticallyDownloads() const = 0;
    virtual void setAutomaticallyDownloads(bool on) = 0;
    virtual void checkForUpdates() = 0;
    virtual void checkInBackground() = 0;
};

}  // namespace orvelle::platform

#pragma once

#include "core/Clock.h"
#include "services/AttributionClient.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::telemetry {

class Telemetry;

// Ties an installation to the download that brought it: on the first launch the mounted installer images'
// file names give up to three download tokens, which are kept, reported to the service (campaign labels
// and a website device id may come back) and, once a user is signed in, claimed for that account and
// forgotten. Telemetry holds its calls while the first-launch search runs. Main thread.
class DownloadAttribution final : public QObject {
    Q_OBJECT
public:
    static inline const QString lookedForTokenKey = QStringLiteral("attribution.lookedForToken");
    static inline const QString downloadTokensKey = QStringLiteral("attribution.downloadTokens");
    static inline const QString tokensKeptAtKey = QStringLiteral("attribution.tokensKeptAt");
    static inline const QString installReportedKey = QStringLiteral("attribution.installReported");
    static inline const QString campaignKey = QStringLiteral("attribution.campaign");
    static inline const QString hasOpenedBeforeKey = QStringLiteral("telemetry.hasOpenedBefore");
    static constexpr auto firstLaunchHold = std::chrono::seconds(5);
    static constexpr double reportWindow = 604800;  // seconds after keeping
    static constexpr double claimWindow = 2592000;

    // The paths of the mounted disk images, in the system's order; may block for a while (run off the main thread).
    using DiskImageLister = std::function<QStringList()>;

    DownloadAttribution(Telemetry& telemetry, UserDefaults& defaults, Clock& clock, DiskImageLister lister,
                     std::optional<qint64> appBuild, QObject* parent = nullptr);

    // The backing files of this machine's loop devices (where a mounted installer image comes from).
    static QStringList mountedDiskImages(const QString& sysBlock = QStringLiteral("/sys/block"));

    void start(const services::AttributionClient& client);
    Async<services::Done> claimDownloadTokens(const services::AttributionClient& client);

    Async<services::Done> keepTokens(const services::AttributionClient& client);
    Async<services::Done> sendInstallReport(const services::AttributionClient& client);
    std::optional<double> tokensKeptAgo() const;
    void storeCampaignOnce(const std::optional<services::Campaign>& campaign);
    void forgetTokens();

private:
    QStringList keptTokens() const;
    static QString project();

    Telemetry& telemetry_;
    UserDefaults& defaults_;
    Clock& clock_;
    DiskImageLister lister_;
    std::optional<qint64> appBuild_;
};

}  // namespace orvelle::telemetry

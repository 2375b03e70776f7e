/*
 * Finds download tokens in the paths of mounted disk images on the first launch, reports the
 * install with them, and later claims them for an account. The stored defaults carry the state
 * between launches: the tokens, the date they were kept, whether the report landed and the
 * campaign it brought. start either searches and reports or only retries an earlier report, while
 * claimDownloadTokens reports first and then claims. The futures resolve on failure too, so a
 * caller learns that the work has ended, not that it succeeded.
 */
#include "telemetry/DownloadAttribution.h"

#include "core/Endpoints.h"
#include "telemetry/TelemetryLog.h"
#include "core/UserDefaults.h"
#include "platform/CrashReporter.h"
#include "platform/Files.h"
#include "services/DownloadToken.h"
#include "telemetry/Telemetry.h"

#include <QDir>
#include <QPointer>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>

namespace orvelle::telemetry {

DownloadAttribution::DownloadAttribution(Telemetry& telemetry, UserDefaults& defaults, Clock& clock, DiskImageLister lister,
                                   std::optional<qint64> appBuild, QObject* parent)
    : QObject(parent),
      telemetry_(telemetry),
      defaults_(defaults),
      clock_(clock),
      lister_(std::move(lister)),
      appBuild_(appBuild) {}

QString DownloadAttribution::project() {
    return AppEnvironment::current().isStaging() ? QStringLiteral("staging") : QStringLiteral("production");
}

// Gives the backing file of each loop device under sysBlock. A device whose backing_file cannot be
// read or is empty is skipped, so the list can be shorter than the number of devices.
QStringList DownloadAttribution::mountedDiskImages(const QString& sysBlock) {
    QStringList out;
    const QDir dir(sysBlock);
    QStringList loops = dir.entryList({QStringLiteral("loop*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // loop2 before loop10: the order the devices were made in.
    std::sort(loops.begin(), loops.end(), [](const QString& a, const QString& b) {
        return a.mid(4).toLongLong() < b.mid(4).toLongLong();
    });
    for (const QString& loop : loops) {
        auto bytes = platform::readWholeFile(dir.filePath(loop + QStringLiteral("/loop/backing_file")));
        if (!bytes) continue;
        const QString path = QString::fromUtf8(bytes->trimmed());
        if (!path.isEmpty()) out << path;
    }
    return out;
}

// Sets the stored campaign first, so it is in place before any network answer. A single stored
// value that is not text discards all labels, so a half-read campaign is not used.
void DownloadAttribution::start(const services::AttributionClient& client) {
    QMap<QString, QString> labels;
    if (const auto stored = defaults_.dictionary(campaignKey)) {
        bool allText = true;
        for (auto it = stored->begin(); it != stored->end(); ++it) {
            if (it.value().typeId() != QMetaType::QString) allText = false;
            else labels.insert(it.key(), it.value().toString());
        }
        if (!allText) labels.clear();
    }
    telemetry_.setCampaign(TelemetryCampaign(labels));

    // The flag must be read before it is set below, or no launch would count as the first. It is
    // set on other launches too, so an installation that was opened before will not search later.
    const bool looked = defaults_.boolean(lookedForTokenKey);
    const bool firstLaunch = !looked && !defaults_.boolean(hasOpenedBeforeKey);
    defaults_.setBoolean(lookedForTokenKey, true);
    const services::AttributionClient c = client;
    if (firstLaunch) {
        // The hold begins here and not in the queued call, so nothing gets out in between.
        // keepTokens releases it both when no token is found and when the report has ended.
        telemetry_.hold(firstLaunchHold);
        // Queued, so start returns before the work begins. The client is captured as a copy
        // because the caller's reference may be gone by then, and the call is dropped if this
        // object is destroyed first.
        QMetaObject::invokeMethod(this, [this, c] { keepTokens(c); }, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(this, [this, c] { sendInstallReport(c); }, Qt::QueuedConnection);
    }
}

Async<services::Done> DownloadAttribution::keepTokens(const services::AttributionClient& client) {
    Async<services::Done>::Promise done;
    // The search may block for a while: it runs on a pool thread, and its answer comes back here.
    auto search = std::make_shared<QPromise<QStringList>>();
    QFuture<QStringList> paths = search->future();
    search->start();
    // The task holds its own copies of the lister and the promise and does not touch this object,
    // which may be destroyed while the search is still running.
    QThreadPool::globalInstance()->start([search, lister = lister_] {
        platform::CrashReporter::protectThisThread();
        search->addResult(lister ? lister() : QStringList());
        search->finish();
    });
    const services::AttributionClient c = client;
    // Passing this as context brings the continuation back to the object's thread, where the
    // defaults and telemetry are used.
    paths.then(this, [this, c, done](const QStringList& found) {
        // The list is reversed so that the device with the highest number comes first: loop10
        // before loop2.
        const QStringList tokens = services::DownloadToken::tokens(QStringList(found.rbegin(), found.rend()));
        if (tokens.isEmpty()) {
            ORV_LOG(attribution) << "first launch — no tokened disk image mounted";
            telemetry_.releaseHold();
            done.resolve(services::Done{});
            return;
        }
        // Tokens and date are stored before the report is sent, as sendInstallReport reads them
        // back from the defaults and a later launch needs them if this report fails.
        defaults_.setStringList(downloadTokensKey, tokens);
        defaults_.setDate(tokensKeptAtKey, clock_.wallNow());
        ORV_LOG(attribution) << "first launch — kept " << tokens.size() << " download token(s)";
        // The hold ends only after the report, landed or not, so a campaign it brings is set
        // before the held events go out.
        sendInstallReport(c).then(this, [this, done](services::Done) {
            telemetry_.releaseHold();
            done.resolve(services::Done{});
        });
    });
    return done.future();
}

// A stored value that is not a list counts as no tokens.
QStringList DownloadAttribution::keptTokens() const {
    const auto v = defaults_.object(downloadTokensKey);
    if (!v || (v->typeId() != QMetaType::QStringList && v->typeId() != QMetaType::QVariantList)) return {};
    return defaults_.stringList(downloadTokensKey).value_or(QStringList());
}

// The age is in seconds, so 90500 ms give 90.5. It is negative if the wall clock was set back,
// which still counts as inside both windows.
std::optional<double> DownloadAttribution::tokensKeptAgo() const {
    const auto kept = defaults_.date(tokensKeptAtKey);
    if (!kept) return std::nullopt;
    return double(kept->msecsTo(clock_.wallNow())) / 1000.0;
}

Async<services::Done> DownloadAttribution::sendInstallReport(const services::AttributionClient& client) {
    const QStringList tokens = keptTokens();
    const auto age = tokensKeptAgo();
    // An age equal to the window is already too late. Tokens without a date are not reported
    // either, since their age is unknown.
    if (tokens.isEmpty() || defaults_.boolean(installReportedKey) || !age || !(*age < reportWindow))
        return Async<services::Done>::ready(services::Done{});
    Async<services::Done>::Promise done;
    client.reportInstall(tokens, project(), appBuild_).then(this, [this, done](services::InstallReport report) {
        if (report.landed) {
            // Set only when the report landed, which is what makes a failed one be sent again.
            defaults_.setBoolean(installReportedKey, true);
            storeCampaignOnce(report.campaign);
            if (report.webDeviceID) telemetry_.setWebDeviceID(*report.webDeviceID);
            ORV_LOG(attribution) << "install reported — campaign: " << (report.campaign ? "found" : "none")
                                 << ", website id: " << (report.webDeviceID ? "found" : "none");
        } else {
            ORV_LOG(attribution) << "install report did not land — tried again at the next launch";
        }
        done.resolve(services::Done{});
    });
    return done.future();
}

// The first landed report decides for good: without a campaign an empty dictionary is stored, and
// its presence stops later reports from setting one.
void DownloadAttribution::storeCampaignOnce(const std::optional<services::Campaign>& campaign) {
    if (defaults_.contains(campaignKey)) return;
    const QMap<QString, QString> labels = campaign ? campaign->labels : QMap<QString, QString>();
    QVariantMap stored;
    for (auto it = labels.begin(); it != labels.end(); ++it) stored.insert(it.key(), it.value());
    defaults_.setDictionary(campaignKey, stored);
    telemetry_.setCampaign(TelemetryCampaign(labels));
}

Async<services::Done> DownloadAttribution::claimDownloadTokens(const services::AttributionClient& client) {
    Async<services::Done>::Promise done;
    const services::AttributionClient c = client;
    // The report goes first because a successful claim removes the tokens it needs. Tokens and age
    // are read again afterwards, as they may have changed while it was under way.
    sendInstallReport(client).then(this, [this, c, done](services::Done) {
        const QStringList tokens = keptTokens();
        const auto age = tokensKeptAgo();
        if (tokens.isEmpty() || !age) {
            done.resolve(services::Done{});
            return;
        }
        // Tokens past the claim window are dropped without asking the server.
        if (!(*age < claimWindow)) {
            forgetTokens();
            done.resolve(services::Done{});
            return;
        }
        c.claim(tokens, project()).then(this, [this, done](bool claimed) {
            if (claimed) {
                ORV_LOG(attribution) << "download token claimed";
                forgetTokens();
            } else {
                ORV_LOG(attribution) << "claim did not land — tried again at the next launch";
            }
            done.resolve(services::Done{});
        });
    });
    return done.future();
}

// The three keys belong to one set of tokens and go together. The campaign and the flag for having
// looked stay, so the labels are kept and no new search is made.
void DownloadAttribution::forgetTokens() {
    defaults_.remove(downloadTokensKey);
    defaults_.remove(tokensKeptAtKey);
    defaults_.remove(installReportedKey);
}

}  // namespace orvelle::telemetry

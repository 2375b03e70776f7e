#pragma once

#include "core/Clock.h"
#include "core/TelemetryEvent.h"
#include "core/TelemetryValue.h"
#include "platform/AnalyticsClient.h"
#include "telemetry/TelemetryBase.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::telemetry {


// Holds calls back for a while and replays them in call order. A newer hold or a release raises the
// generation, so a sleeping release of an older hold does nothing.
class CallHold {
public:
    bool holding() const { return holding_; }
    qint64 generation() const { return generation_; }
    // Starts holding unless already holding; returns the new generation, or none when already holding.
    std::optional<qint64> begin();
    void enqueue(std::function<void()> action) { queue_.push_back(std::move(action)); }
    // Ends the hold and runs every held action, oldest first.
    void release();

private:
    std::vector<std::function<void()>> queue_;
    bool holding_ = false;
    qint64 generation_ = 0;
};

// The device identity and sign-in bookkeeping kept in the user defaults.
class TelemetryIdentity {
public:
    static inline const QString everSignedInKey = QStringLiteral("telemetry.everSignedIn");
    static inline const QString webDeviceIDKey = QStringLiteral("telemetry.webDeviceID");

    explicit TelemetryIdentity(UserDefaults& defaults) : defaults_(defaults) {}
    UserDefaults& defaults() const { return defaults_; }

    // "distinct_id" = "$device:" + id and "$device_id" = id.
    static TelemetryProperties deviceProperties(const QString& id);
    // ASCII letters, digits and "-" only; the length rule is the caller's.
    static bool isValidWebDeviceID(const QString& id);
    // 8 to 80 characters that pass isValidWebDeviceID.
    static bool isUsableWebDeviceID(const QString& id);

    void identify(platform::AnalyticsClient& client, const QString& userID, std::optional<bool> internal) const;
    void applyStoredWebDeviceID(platform::AnalyticsClient& client) const;

private:
    UserDefaults& defaults_;
};

// The one entry through which the application reports product events. Reporting never blocks and never
// fails towards the caller; what cannot be sent is dropped. Lives on the main thread.
class Telemetry final : public QObject {
    Q_OBJECT
public:
    using ClientFactory = std::function<std::unique_ptr<platform::AnalyticsClient>(const QString& token)>;

    static constexpr auto flushTimerInterval = std::chrono::seconds(120);
    static constexpr double maximumEventAgeSeconds = 428400;  // 119 hours

    Telemetry(Clock& clock, UserDefaults& defaults, ClientFactory makeClient, QObject* parent = nullptr);

    // Creates the client once; an empty token, or no client for it, leaves the pipeline unstarted.
    void start(const QString& token);
    bool isStarted() const { return client_ != nullptr; }

    void track(const TelemetryEvent& event);
    // An event that happened at `at`; dropped when 428400 s or more before `now`.
    void trackAt(const TelemetryEvent& event, const QDateTime& at);
    void trackAt(const TelemetryEvent& event, const QDateTime& at, const QDateTime& now);
    void flush();
    void hold(Duration duration);
    void releaseHold();

    // Identity and super properties.
    void setBase(const TelemetryBase& base);
    void setCampaign(const TelemetryCampaign& campaign);
    void setWebDeviceID(const QString& id);
    void identify(const QString& userID, std::optional<bool> internal);
    void reset();

    // True for an address at one of the organisation's domains (or a sub-domain); none without an "@" or
    // without a domain.
    static std::optional<bool> isInternal(const QString& email);
    static std::optional<bool> isInternal(const QString& email, const QStringList& organisationDomains);
    static QStringList organisationDomains();

    // The client's values, and one people-profile call per update in order.
    static platform::AnalyticsValue clientValue(const TelemetryValue& value);
    static platform::AnalyticsProperties clientProperties(const TelemetryProperties& properties);
    static void applyProfileUpdates(const QList<ProfileUpdate>& updates, platform::AnalyticsPeople& people);

    bool signedIn() const { return signedIn_; }
    const std::optional<TelemetryBase>& lastBase() const { return lastBase_; }
    const TelemetryCampaign& lastCampaign() const { return lastCampaign_; }
    bool holding() const { return hold_.holding(); }
    platform::AnalyticsClient* client() const { return client_.get(); }

private:
    void send(const TelemetryEvent& event, const std::optional<QDateTime>& at);
    void applyBase(const TelemetryBase& base);
    void identifyNow(const QString& userID, std::optional<bool> internal);
    void resetNow();
    void removeIdentifyingFields(const QString& userID);

    Clock& clock_;
    UserDefaults& defaults_;
    ClientFactory makeClient_;
    std::unique_ptr<platform::AnalyticsClient> client_;
    TimerHandle flushTimer_;
    bool signedIn_ = false;
    std::optional<TelemetryBase> lastBase_;
    TelemetryCampaign lastCampaign_;
    CallHold hold_;
    TimerHandle holdTimer_;
    TelemetryIdentity identity_;
};

}  // namespace orvelle::telemetry

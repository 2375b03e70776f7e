#pragma once

#include "core/Clock.h"
#include "core/Endpoints.h"
#include "core/TelemetryVocabulary.h"
#include "services/ConnectionsModel.h"
#include "telemetry/DeviceFacts.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::telemetry {

class HealthTelemetry;
class LifecycleFacts;
class PermissionTelemetry;
class Telemetry;

// The onboarding's steps in their order, as the onboarding reports them.
enum class OnboardingStep {
    speak, permissions, languages, tryIntro, shortcut, tryIt, optimiseIntro, improve, tone, translate, vocabulary,
    privacy, connectTools
};

// The application's side of telemetry: starts the pipeline, tells launches, screens and the time spent on
// them while the application is active, follows sign-in and sign-out, and turns onboarding, tone,
// legal-link, connector and account moments into events. Never fails towards its callers. Main thread.
class AppTelemetry final : public QObject {
    Q_OBJECT
public:
    static inline const QString hasOpenedBeforeKey = QStringLiteral("telemetry.hasOpenedBefore");
    static inline const QString firstOpenedAtKey = QStringLiteral("telemetry.firstOpenedAt");
    static inline const QString onboardingStartedAtKey = QStringLiteral("telemetry.onboarding.startedAt");
    static inline const QString onboardingCompletedSentPrefix = QStringLiteral("telemetry.onboarding.completedSent.");
    static inline const QString onboardingCompleteKey = QStringLiteral("mac.onboarding.complete");
    static constexpr auto signupReportDelay = std::chrono::seconds(10);

    struct User {
        QString id;
        QString email;
    };

    struct Dependencies {
        Telemetry& telemetry;
        UserDefaults& defaults;
        Clock& clock;
        LifecycleFacts& facts;
        HealthTelemetry& health;
        PermissionTelemetry& permissions;
        std::function<DeviceFacts()> deviceFacts = &DeviceFacts::current;
        // The analytics project token of an environment (the build's, unless a test gives one).
        std::function<QString(AppEnvironment)> analyticsToken = &AppTelemetry::analyticsToken;
        // Whether the application is the active one; true when there is no application object.
        std::function<bool()> isApplicationActive;
        // The terms-of-service and privacy-policy addresses of the sign-in screens.
        QUrl termsURL;
        QUrl privacyURL;
    };

    explicit AppTelemetry(Dependencies dependencies, QObject* parent = nullptr);
    ~AppTelemetry() override;

    // The analytics project token this build carries for an environment (empty: no analytics).
    static QString analyticsToken(AppEnvironment environment);

    void start(bool isLoggedIn);
    void observeLifecycle();
    void accountChanged(const std::optional<User>& user);
    void accountDeleted();
    void legalLinkClicked(const QUrl& url, LegalSurface surface);
    void toneSelected(const QString& name, const std::optional<QString>& previous, ToneSource source);
    void tonePreviewed(const QString& name);
    void screenViewed(TelemetryScreen screen);
    void onboardingStepViewed(OnboardingStep step);
    void onboardingCompleted(const std::optional<QString>& userID, qint64 connectorsCount, qint64 permissionsGranted);
    void connectorOutcome(const QString& name, const services::ConnectionsModel::Outcome& outcome, qint64 connectorsCount);
    void errorOccurred(ErrorType type, const ErrorCode& code, ErrorSeverity severity);

    // The lifecycle observers' handlers.
    void applicationDidResignActive();
    void applicationDidBecomeActive();
    void windowWillClose(const QString& identifier);
    void appWillTerminate();

    static TelemetryScreen screen(OnboardingStep step);
    static ErrorCode connectorErrorCode(const services::ControlPlaneFailure& failure);

    // Set by the sign-in screens when a sign-in starts; cleared by the application model when it is cancelled.
    std::optional<AuthMethod> pendingSignInMethod;
    // Set by the dictation controller while onboarding is not complete; read and reset at its completion.
    bool tutorialDictationCompleted = false;
    bool tutorialOptimisationCompleted = false;
    // The connections model, for the number of connected tools.
    QPointer<services::ConnectionsModel> connections;

    std::optional<TelemetryScreen> lastViewedScreen() const { return lastViewedScreen_; }
    std::optional<TelemetryScreen> timedScreen() const { return timedScreen_; }
    std::optional<AuthMethod> pendingSignupCompletion() const { return pendingSignupCompletion_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endScreenTime();
    void onboardingStarted();
    qint64 secondsSince(const QDateTime& date) const;
    qint64 daysSince(const QDateTime& date) const;
    bool active() const;
    ConnectorContext connectorContext() const;
    qint64 connectedTools() const;

    Dependencies d_;
    std::optional<TelemetryScreen> lastViewedScreen_;
    std::optional<TelemetryScreen> timedScreen_;
    std::optional<QDateTime> activeSince_;
    double accumulatedActiveSeconds_ = 0;
    std::optional<QString> lastIdentifiedUserID_;
    std::optional<AuthMethod> pendingSignupCompletion_;
    bool observersInstalled_ = false;
    std::vector<TimerHandle> signupReports_;
};

}  // namespace orvelle::telemetry

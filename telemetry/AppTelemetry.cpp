/*
 * Turns the application's lifecycle, screen views, onboarding, sign-in and connector outcomes into
 * telemetry events. start comes first: it sets the base facts, reports the opening and installs
 * the observers whose callbacks drive the screen timer. Finished active stretches of the timed
 * screen add up in accumulatedActiveSeconds_ and the running one begins at activeSince_, so time
 * in the background is left out. The total is reported when the screen changes, the main window
 * closes or the application quits. First-open, onboarding and per-user markers live in the user
 * defaults and so carry over between launches.
 */
#include "telemetry/AppTelemetry.h"

#include "core/Endpoints.h"
#include "core/UserDefaults.h"
#include "services/ControlPlaneTransport.h"
#include "telemetry/AnalyticsDeployment.h"
#include "telemetry/HealthTelemetry.h"
#include "telemetry/LifecycleFacts.h"
#include "telemetry/PermissionTelemetry.h"
#include "telemetry/Telemetry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <unicode/calendar.h>

#include <cmath>
#include <memory>

namespace orvelle::telemetry {

AppTelemetry::AppTelemetry(Dependencies dependencies, QObject* parent) : QObject(parent), d_(std::move(dependencies)) {}

AppTelemetry::~AppTelemetry() {
    // The application object may already be gone when this one is destroyed, hence the null check.
    if (observersInstalled_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

QString AppTelemetry::analyticsToken(AppEnvironment environment) { return orvelle::telemetry::analyticsToken(environment); }

// The injected check wins over the application's state. Without a GUI application the answer is
// active, so screen time still runs.
bool AppTelemetry::active() const {
    if (d_.isApplicationActive) return d_.isApplicationActive();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return app->applicationState() == Qt::ApplicationActive;
    return true;
}

void AppTelemetry::start(bool isLoggedIn) {
    const AppEnvironment environment = AppEnvironment::current();
    // Set before telemetry starts, so the project value is in place even when the start below
    // fails.
    services::TelemetryProject::setValue(environment.isStaging() ? QStringLiteral("staging") : QStringLiteral("production"));
    d_.telemetry.start(d_.analyticsToken ? d_.analyticsToken(environment) : QString());
    // Nothing further happens without a started client: no first-open marks are written and no
    // observers are installed.
    if (!d_.telemetry.isStarted()) return;

    d_.telemetry.setBase(d_.deviceFacts().base(isLoggedIn));
    // Read before the flag is set, or the first launch would look like a returning one. The day
    // count is given only for a returning launch with a stored date.
    const bool openedBefore = d_.defaults.boolean(hasOpenedBeforeKey);
    d_.defaults.setBoolean(hasOpenedBeforeKey, true);
    if (!openedBefore) d_.defaults.setDate(firstOpenedAtKey, d_.clock.wallNow());
    const auto firstOpened = d_.defaults.date(firstOpenedAtKey);
    std::optional<qint64> days;
    if (openedBefore && firstOpened) days = daysSince(*firstOpened);
    d_.telemetry.track(TelemetryEvent::appOpened(openedBefore ? LaunchType::returning : LaunchType::firstOpen, days));

    d_.health.start();
    d_.permissions.resolvePendingGrant();
    observeLifecycle();
}

void AppTelemetry::observeLifecycle() {
    // A repeated start must not connect the signals again, or each state change would be handled
    // twice.
    if (observersInstalled_) return;
    observersInstalled_ = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) applicationDidBecomeActive();
            else applicationDidResignActive();
        });
    }
    connect(app, &QCoreApplication::aboutToQuit, this, &AppTelemetry::appWillTerminate);
    // A filter on the application object sees events bound for its windows, so no window has to
    // report its own closing.
    app->installEventFilter(this);
}

bool AppTelemetry::eventFilter(QObject* watched, QEvent* event) {
    // A closing window (widget or window) whose name says it is the main window.
    if (event->type() == QEvent::Close && (watched->isWidgetType() || watched->isWindowType()))
        windowWillClose(watched->objectName());
    // The filter only watches; the event still reaches its target.
    return QObject::eventFilter(watched, event);
}

// Banks the running stretch and stops it. With 12 s active, 60 s in the background and 5 s active
// again, the screen gets 17 s. A second deactivation in a row adds nothing.
void AppTelemetry::applicationDidResignActive() {
    if (activeSince_) accumulatedActiveSeconds_ += double(activeSince_->msecsTo(d_.clock.wallNow())) / 1000.0;
    activeSince_.reset();
}

void AppTelemetry::applicationDidBecomeActive() {
    // A stretch already running keeps its start, since restarting it would lose the time so far.
    if (timedScreen_ && !activeSince_) activeSince_ = d_.clock.wallNow();
}

void AppTelemetry::windowWillClose(const QString& identifier) {
    // A case-sensitive match anywhere in the name: "mainWindow" passes, "Main" does not.
    if (!identifier.contains(u"main")) return;
    endScreenTime();
    timedScreen_.reset();
    // Forgetting the last screen makes the same screen count as a new view, with no previous one,
    // when the window returns.
    lastViewedScreen_.reset();
}

void AppTelemetry::appWillTerminate() {
    // Must precede the flush, so that the last screen's time is among the events flushed.
    endScreenTime();
    timedScreen_.reset();
    lastViewedScreen_.reset();
    d_.defaults.remove(HealthTelemetry::sessionKey);
    d_.telemetry.flush();
}

void AppTelemetry::screenViewed(TelemetryScreen screen) {
    // A repeated view of the same screen is ignored and its timer runs on.
    if (lastViewedScreen_ == screen) return;
    // The old screen's time is reported before the new view, and lastViewedScreen_ is replaced
    // only after the event has used it as the previous screen.
    endScreenTime();
    d_.telemetry.track(TelemetryEvent::screenViewed(screen, lastViewedScreen_));
    lastViewedScreen_ = screen;
    d_.health.noteScreen(screen);
    if (screen == TelemetryScreen::intro || screen == TelemetryScreen::welcome) onboardingStarted();
    timedScreen_ = screen;
    accumulatedActiveSeconds_ = 0;
    // A screen shown while the application is inactive starts its clock later, in
    // applicationDidBecomeActive.
    if (active()) activeSince_ = d_.clock.wallNow();
    else activeSince_.reset();
}

// The timer is cleared whether or not the time is reported, so a second call in a row does
// nothing.
void AppTelemetry::endScreenTime() {
    if (!timedScreen_) return;
    double total = accumulatedActiveSeconds_;
    if (activeSince_) total += double(activeSince_->msecsTo(d_.clock.wallNow())) / 1000.0;
    const TelemetryScreen screen = *timedScreen_;
    timedScreen_.reset();
    activeSince_.reset();
    accumulatedActiveSeconds_ = 0;
    // Totals under a second are dropped: 0.9 s reports nothing, 1.5 s reports 2. The upper bound
    // keeps the rounded value within 64 bits.
    if (total >= 1.0 && total < 9.0e18) d_.telemetry.track(TelemetryEvent::timeSpent(screen, std::llround(total)));
}

// Some steps share a screen: permissions with languages, and tone with translate. Moving between
// two such steps reports no new view, because screenViewed ignores a repeat.
TelemetryScreen AppTelemetry::screen(OnboardingStep step) {
    using S = TelemetryScreen;
    switch (step) {
    case OnboardingStep::speak: return S::intro;
    case OnboardingStep::permissions: return S::permissions;
    case OnboardingStep::languages: return S::permissions;
    case OnboardingStep::tryIntro: return S::tutorialIntro;
    case OnboardingStep::shortcut: return S::shortcutSetup;
    case OnboardingStep::tryIt: return S::dictationTutorial;
    case OnboardingStep::optimiseIntro: return S::optimisationIntro;
    case OnboardingStep::improve: return S::optimisationTutorial;
    case OnboardingStep::tone: return S::toneDemo;
    case OnboardingStep::translate: return S::toneDemo;
    case OnboardingStep::vocabulary: return S::nameLearning;
    case OnboardingStep::privacy: return S::privacy;
    case OnboardingStep::connectTools: break;
    }
    return S::connectors;
}

void AppTelemetry::onboardingStepViewed(OnboardingStep step) { screenViewed(screen(step)); }

void AppTelemetry::onboardingStarted() {
    if (d_.defaults.boolean(onboardingCompleteKey)) return;
    // The first start time is kept, so going back to the intro does not shorten the measured
    // duration.
    if (!d_.defaults.contains(onboardingStartedAtKey)) d_.defaults.setDate(onboardingStartedAtKey, d_.clock.wallNow());
}

// The start time and the tutorial flags are cleared even when there is no user, so a later run
// begins afresh. The start is read before its key is removed, and without one the summary has no
// duration.
void AppTelemetry::onboardingCompleted(const std::optional<QString>& userID, qint64 connectorsCount,
                                       qint64 permissionsGranted) {
    const auto started = d_.defaults.date(onboardingStartedAtKey);
    d_.defaults.remove(onboardingStartedAtKey);
    if (userID) {
        // The marker is kept per user: another account on this computer reports its own
        // completion, while the same account reports only once.
        const QString sentKey = onboardingCompletedSentPrefix + *userID;
        if (!d_.defaults.boolean(sentKey)) {
            d_.defaults.setBoolean(sentKey, true);
            d_.facts.record(services::LifecycleFactsClient::Fact::onboardingCompleted());
            OnboardingSummary summary{started ? std::optional(secondsSince(*started)) : std::nullopt, connectorsCount,
                                      permissionsGranted, tutorialDictationCompleted, tutorialOptimisationCompleted};
            d_.telemetry.track(TelemetryEvent::onboardingCompleted(summary, d_.clock.wallNow()));
        }
    }
    tutorialDictationCompleted = false;
    tutorialOptimisationCompleted = false;
}

// Remembering the identified user makes repeated calls for one account harmless, and a sign-out
// resets telemetry only if someone had been identified.
void AppTelemetry::accountChanged(const std::optional<User>& user) {
    if (!user) {
        if (!lastIdentifiedUserID_) return;
        lastIdentifiedUserID_.reset();
        d_.telemetry.reset();
        return;
    }
    if (lastIdentifiedUserID_ == user->id) return;
    lastIdentifiedUserID_ = user->id;
    d_.telemetry.identify(user->id, Telemetry::isInternal(user->email));
    if (!pendingSignInMethod) return;
    // Moves the method out of pendingSignInMethod, so a later account change without a new sign-in
    // reports no sign-up. The delayed callback takes it in turn, and reports nothing if it finds
    // none left.
    pendingSignupCompletion_ = std::exchange(pendingSignInMethod, std::nullopt);
    signupReports_.push_back(d_.clock.after(signupReportDelay, this, [this] {
        if (!pendingSignupCompletion_) return;
        const AuthMethod method = *std::exchange(pendingSignupCompletion_, std::nullopt);
        d_.telemetry.track(TelemetryEvent::signupCompleted(method, std::nullopt, d_.clock.wallNow()));
    }));
    // Drops handles of timers that are no longer active, so the list does not grow with each
    // sign-in.
    std::erase_if(signupReports_, [](const TimerHandle& h) { return !h.active(); });
}

qint64 AppTelemetry::connectedTools() const { return connections ? connections->connectedTools().size() : 0; }

void AppTelemetry::accountDeleted() {
    d_.telemetry.track(TelemetryEvent::accountDeleted(connectedTools()));
    d_.telemetry.flush();
}

void AppTelemetry::legalLinkClicked(const QUrl& url, LegalSurface surface) {
    std::optional<LegalLink> link;
    // Only a URL equal to one of the two configured ones is reported; a differing fragment is
    // enough to miss.
    if (url == d_.termsURL) link = LegalLink::terms;
    else if (url == d_.privacyURL) link = LegalLink::privacyPolicy;
    if (link) d_.telemetry.track(TelemetryEvent::legalLinkClicked(*link, surface));
}

void AppTelemetry::tonePreviewed(const QString& name) {
    if (const auto key = toneKey(name)) d_.telemetry.track(TelemetryEvent::tonePreviewed(*key));
}

void AppTelemetry::toneSelected(const QString& name, const std::optional<QString>& previous, ToneSource source) {
    const auto key = toneKey(name);
    if (!key) return;
    const std::optional<ToneKey> before = previous ? toneKey(*previous) : std::nullopt;
    // Compares keys, not names, so choosing the current tone again is not reported. A previous
    // name without a key counts as no previous tone.
    if (before == key) return;
    d_.telemetry.track(TelemetryEvent::toneSelected(*key, before, source));
}

ConnectorContext AppTelemetry::connectorContext() const {
    return d_.defaults.boolean(onboardingCompleteKey) ? ConnectorContext::dashboard : ConnectorContext::onboarding;
}

ErrorCode AppTelemetry::connectorErrorCode(const services::ControlPlaneFailure& failure) {
    switch (failure.kind()) {
    case services::ControlPlaneFailure::Kind::transport:
        // Only a failed connection counts as a network error; other transport failures are
        // reported as other.
        return failure.isTransport(TransportError::Kind::connectionFailed) ? ErrorCode::network() : ErrorCode::other();
    case services::ControlPlaneFailure::Kind::unavailable: return ErrorCode::http(503);
    case services::ControlPlaneFailure::Kind::unexpectedStatus: return ErrorCode::http(failure.status());
    default: return ErrorCode::other();
    }
}

void AppTelemetry::connectorOutcome(const QString& name, const services::ConnectionsModel::Outcome& outcome, qint64 count) {
    const ConnectorKey key = connectorKey(name);
    using K = services::ConnectionsModel::Outcome::Kind;
    switch (outcome.kind) {
    case K::connectStarted: d_.telemetry.track(TelemetryEvent::connectorConnectStarted(key, connectorContext())); break;
    case K::connected: d_.telemetry.track(TelemetryEvent::connectorConnected(key, connectorContext(), count)); break;
    case K::disconnected: d_.telemetry.track(TelemetryEvent::connectorDisconnected(key, count)); break;
    case K::cancelled:
    case K::failed: break;
    case K::syncFailed:
        // Sync failures go through the health telemetry as warnings, and only when the outcome
        // carries its failure.
        if (outcome.failure)
            errorOccurred(ErrorType::connectorSyncFailed, connectorErrorCode(*outcome.failure), ErrorSeverity::warning);
        break;
    }
}

void AppTelemetry::errorOccurred(ErrorType type, const ErrorCode& code, ErrorSeverity severity) {
    d_.health.errorOccurred(type, code, severity);
}

// Division drops the fraction, so 59,999 ms gives 59. A clock set back past the date can make the
// result negative.
qint64 AppTelemetry::secondsSince(const QDateTime& date) const { return date.msecsTo(d_.clock.wallNow()) / 1000; }

qint64 AppTelemetry::daysSince(const QDateTime& date) const {
    // Whole calendar days in the local time zone, as a calendar counts a difference (less than a day is 0).
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status)) return 0;
    calendar->setTime(UDate(date.toMSecsSinceEpoch()), status);
    // Counts full days from the starting time of day: Monday 10:00 to Wednesday 09:00 gives 1. A
    // day shortened or lengthened by a clock change still counts as one.
    const int32_t days = calendar->fieldDifference(UDate(d_.clock.wallNow().toMSecsSinceEpoch()), UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

}  // namespace orvelle::telemetry

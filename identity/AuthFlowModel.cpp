/*
 * Works out which sign-in screen is due and tells the host and telemetry about changes. The screen
 * is computed afresh from the store, the onboarding flag and showingEmail_; changes to these lead
 * to reselect, which signals only when the result differs from the last one. Presence of a user is
 * tracked separately, so the host hears of signing in and out but not of other state changes.
 */
#include "identity/AuthFlowModel.h"

#include "core/UserDefaults.h"

namespace orvelle::identity {

namespace {
// Shared by all models in the process, so a second model does not record the start again.
bool recordedSetupStart = false;
}

AuthFlowModel::AuthFlowModel(AuthStore& auth, UserDefaults& defaults, SignInTelemetry& telemetry,
                                   AuthFlowHost& host, QObject* parent)
    : QObject(parent), auth_(auth), defaults_(defaults), telemetry_(telemetry), host_(host) {
    // Both starting values are taken before connecting, so later signals are compared with the
    // state found here.
    hadUser_ = auth_.currentUser().has_value();
    lastScreen_ = screen();
    connect(&auth_, &AuthStore::stateChanged, this, [this] {
        // Presence goes first: the host learns of the session before a new screen is built, and
        // signing out resets the email step before the screen is chosen.
        presenceMaybeChanged();
        reselect();
    });
    connect(&auth_, &AuthStore::pendingEmailCodeChanged, this, &AuthFlowModel::reselect);
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == onboardingCompleteKey) reselect();
    });
}

void AuthFlowModel::reselect() {
    const auto now = screen();
    if (now == lastScreen_) return;
    lastScreen_ = now;
    emit screenChanged();
}

bool AuthFlowModel::hasOnboarded() const { return defaults_.boolean(onboardingCompleteKey); }

signin::FlowScreen AuthFlowModel::screen() const {
    return signin::flowScreen(auth_.isCheckingSession(), auth_.currentUser().has_value(), hasOnboarded(),
                              showingEmail_, auth_.pendingEmailCode().has_value());
}

void AuthFlowModel::appear() {
    // Sent outright, because presenceMaybeChanged stays silent about a user who was there from the
    // start.
    host_.setSessionActive(auth_.currentUser().has_value());
    auth_.startSessionWatch();
    auth_.restore(0);
}

void AuthFlowModel::presenceMaybeChanged() {
    const bool hasUser = auth_.currentUser().has_value();
    if (hasUser == hadUser_) return;  // a user replaced by another calls nothing
    // Stored before the calls below, so a state change they cause is not taken for a second
    // sign-in or sign-out.
    hadUser_ = hasUser;
    host_.setSessionActive(hasUser);
    if (!hasUser) setShowingEmail(false);
}

void AuthFlowModel::setShowingEmail(bool on) {
    if (showingEmail_ == on) return;
    showingEmail_ = on;
    reselect();
}

void AuthFlowModel::screenAppeared(signin::FlowScreen screen) {
    using signin::FlowScreen;
    switch (screen) {
    case FlowScreen::splash: break;
    case FlowScreen::onboarding:
        if (!recordedSetupStart) {
            // Set before the report, so the start is recorded once even when onboarding appears
            // again.
            recordedSetupStart = true;
            telemetry_.setupStarted();
        }
        break;
    case FlowScreen::dashboard:
        telemetry_.screenViewed(TelemetryScreen::dashboard);
        host_.dashboardAppeared();
        break;
    case FlowScreen::code: telemetry_.screenViewed(TelemetryScreen::codeVerification); break;
    case FlowScreen::email: telemetry_.screenViewed(TelemetryScreen::emailEntry); break;
    case FlowScreen::choice: telemetry_.screenViewed(TelemetryScreen::welcome); break;
    }
}

void AuthFlowModel::screenDisappeared(signin::FlowScreen screen) {
    if (screen == signin::FlowScreen::dashboard) host_.dashboardDisappeared();
}

void AuthFlowModel::chooseEmail() { setShowingEmail(true); }

void AuthFlowModel::back() {
    // Both inputs of the email path are reset, so this serves the code page as well as the email
    // page.
    auth_.clearPendingEmailCode();
    setShowingEmail(false);
}

// Does not reselect itself: the defaults' changed signal for this key does that.
void AuthFlowModel::onboardingFinished() { defaults_.setBoolean(onboardingCompleteKey, true); }

bool AuthFlowModel::hasRecordedSetupStart() { return recordedSetupStart; }
// The flag outlives each model, so tests sharing a process need to clear it.
void AuthFlowModel::resetSetupStartForTests() { recordedSetupStart = false; }

}  // namespace orvelle::identity

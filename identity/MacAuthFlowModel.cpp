/*
 * Decides which screen of the sign-in flow is shown and tells the host when a session starts or
 * ends. screen() works the answer out afresh from the store, the user defaults and the email flag.
 * Changes in those inputs lead to reselect(), which compares the answer with the last one and
 * emits screenChanged only when it differs.
 */
#include "identity/MacAuthFlowModel.h"

#include "core/UserDefaults.h"

namespace orvelle {

namespace {
// Shared by the whole process, so the setup start is reported once per run even if several models
// are created.
bool recordedSetupStart = false;
}

MacAuthFlowModel::MacAuthFlowModel(AuthStore& auth, UserDefaults& defaults, SignInTelemetry& telemetry,
                                   AuthFlowHost& host, QObject* parent)
    : QObject(parent), auth_(auth), defaults_(defaults), telemetry_(telemetry), host_(host) {
    // Both starting values are taken before the signals are connected, so the first signal is
    // compared with the real state.
    hadUser_ = auth_.currentUser().has_value();
    lastScreen_ = screen();
    // Presence is handled first: when the user is gone it drops the email flag, and the screen is
    // then chosen with the flag already off.
    connect(&auth_, &AuthStore::stateChanged, this, [this] {
        presenceMaybeChanged();
        reselect();
    });
    connect(&auth_, &AuthStore::pendingEmailCodeChanged, this, &MacAuthFlowModel::reselect);
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == onboardingCompleteKey) reselect();
    });
}

void MacAuthFlowModel::reselect() {
    const auto now = screen();
    if (now == lastScreen_) return;
    lastScreen_ = now;
    emit screenChanged();
}

bool MacAuthFlowModel::hasOnboarded() const { return defaults_.boolean(onboardingCompleteKey); }

signin::FlowScreen MacAuthFlowModel::screen() const {
    return signin::flowScreen(auth_.isCheckingSession(), auth_.currentUser().has_value(), hasOnboarded(),
                              showingEmail_, auth_.pendingEmailCode().has_value());
}

void MacAuthFlowModel::appear() {
    // Told outright, because presenceMaybeChanged() reports only changes and the starting state is
    // not one.
    host_.setSessionActive(auth_.currentUser().has_value());
    auth_.startSessionWatch();
    auth_.restore(0);
}

void MacAuthFlowModel::presenceMaybeChanged() {
    const bool hasUser = auth_.currentUser().has_value();
    if (hasUser == hadUser_) return;  // a user replaced by another calls nothing
    hadUser_ = hasUser;
    host_.setSessionActive(hasUser);
    if (!hasUser) setShowingEmail(false);
}

void MacAuthFlowModel::setShowingEmail(bool on) {
    if (showingEmail_ == on) return;
    showingEmail_ = on;
    reselect();
}

void MacAuthFlowModel::screenAppeared(signin::FlowScreen screen) {
    using signin::FlowScreen;
    switch (screen) {
    case FlowScreen::splash: break;
    case FlowScreen::onboarding:
        if (!recordedSetupStart) {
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

void MacAuthFlowModel::screenDisappeared(signin::FlowScreen screen) {
    if (screen == signin::FlowScreen::dashboard) host_.dashboardDisappeared();
}

void MacAuthFlowModel::chooseEmail() { setShowingEmail(true); }

void MacAuthFlowModel::back() {
    // Clearing the flag alone would not do, since a pending code also feeds into screen().
    auth_.clearPendingEmailCode();
    setShowingEmail(false);
}

// Does not reselect by itself; the new screen follows from the defaults' change signal for this
// key.
void MacAuthFlowModel::onboardingFinished() { defaults_.setBoolean(onboardingCompleteKey, true); }

bool MacAuthFlowModel::hasRecordedSetupStart() { return recordedSetupStart; }
void MacAuthFlowModel::resetSetupStartForTests() { recordedSetupStart = false; }

}  // namespace orvelle

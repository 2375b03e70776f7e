#pragma once

#include "identity/AuthFlowHost.h"
#include "identity/AuthStore.h"
#include "identity/SignInRules.h"
#include "identity/SignInTelemetry.h"

#include <QObject>

namespace orvelle { class UserDefaults; }
namespace orvelle::identity {


// The sign-in flow's decisions: which screen shows, the start-up restore, the signed-in session switch on
// every change of presence, screen telemetry, the once-per-process setup fact and the onboarding flag.
class AuthFlowModel : public QObject {
    Q_OBJECT
public:
    inline static const QString onboardingCompleteKey = QStringLiteral("mac.onboarding.complete");

    AuthFlowModel(AuthStore& auth, UserDefaults& defaults, SignInTelemetry& telemetry, AuthFlowHost& host,
                     QObject* parent = nullptr);

    AuthStore& auth() const { return auth_; }
    AuthFlowHost& host() const { return host_; }
    signin::FlowScreen screen() const;
    bool isShowingEmail() const { return showingEmail_; }
    bool hasOnboarded() const;

    // The root appeared: the session switch for the present state, the session watch and the restore.
    void appear();
    // A screen came on screen or left it (telemetry, setup fact, required-update window).
    void screenAppeared(signin::FlowScreen screen);
    void screenDisappeared(signin::FlowScreen screen);

    void chooseEmail();
    void back();
    void onboardingFinished();

    // Whether the setup-started fact was sent in this process.
    static bool hasRecordedSetupStart();
    static void resetSetupStartForTests();

signals:
    void screenChanged();

private:
    void presenceMaybeChanged();
    void reselect();
    void setShowingEmail(bool on);

    AuthStore& auth_;
    UserDefaults& defaults_;
    SignInTelemetry& telemetry_;
    AuthFlowHost& host_;
    bool showingEmail_ = false;
    bool hadUser_ = false;
    signin::FlowScreen lastScreen_;
};

}  // namespace orvelle::identity

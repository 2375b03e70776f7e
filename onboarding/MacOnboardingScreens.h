#pragma once

#include "onboarding/MacOnboardingView.h"

#include <functional>

namespace orvelle {

class Clock;
class ConnectionsModel;
class MacPushToTalk;
class MacSetupPermissionsModel;
class MacSpokenLanguages;
class OnboardingDictation;

// What the onboarding steps use of the running application. The application shell passes its own
// objects; each must outlive the flow's view.
struct MacOnboardingServices {
    Clock& clock;
    MacSetupPermissionsModel& permissions;
    MacPushToTalk& pushToTalk;
    MacSpokenLanguages& languages;
    OnboardingDictation& dictation;
    ConnectionsModel& connections;
    // Reports that the connect-tools step was left with nothing connected (the skip event and fact).
    std::function<void()> onConnectorsSkipped;
};

// The screen of every step, built with the flow's continue and back.
MacOnboardingView::ScreenFactory onboardingScreens(MacOnboardingServices services);

}  // namespace orvelle

#pragma once

#include "onboarding/OnboardingView.h"

namespace orvelle {

class Clock;
class ConnectionsModel;
class PushToTalk;
class LifecycleFacts;
class SetupPermissionsModel;
class SpokenLanguages;
class OnboardingDictation;
class Telemetry;

// What the onboarding steps use of the running application. The application shell passes its own
// objects; each must outlive the flow's view.
struct OnboardingServices {
    Clock& clock;
    SetupPermissionsModel& permissions;
    PushToTalk& pushToTalk;
    SpokenLanguages& languages;
    OnboardingDictation& dictation;
    ConnectionsModel& connections;
    // Where leaving the connect-tools step with nothing connected is reported (the event and the fact).
    Telemetry& telemetry;
    LifecycleFacts& facts;
};

// The screen of every step, built with the flow's continue and back.
OnboardingView::ScreenFactory onboardingScreens(OnboardingServices services);

}  // namespace orvelle

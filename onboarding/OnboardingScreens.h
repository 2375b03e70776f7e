#pragma once

#include "onboarding/OnboardingView.h"

namespace orvelle { class Clock; }
namespace orvelle::services { class ConnectionsModel; }
namespace orvelle::input { class PushToTalk; }
namespace orvelle::telemetry { class LifecycleFacts; }
namespace orvelle::settingsmodels { class SpokenLanguages; }
namespace orvelle::telemetry { class Telemetry; }
namespace orvelle::ui { class PictureSource; }
namespace orvelle::onboarding {

class SetupPermissionsModel;
class OnboardingDictation;

// What the onboarding steps use of the running application. The application shell passes its own
// objects; each must outlive the flow's view.
struct OnboardingServices {
    Clock& clock;
    SetupPermissionsModel& permissions;
    input::PushToTalk& pushToTalk;
    settingsmodels::SpokenLanguages& languages;
    OnboardingDictation& dictation;
    services::ConnectionsModel& connections;
    // The pictures of connectors listed with a logo address.
    ui::PictureSource& logos;
    // Where leaving the connect-tools step with nothing connected is reported (the event and the fact).
    telemetry::Telemetry& telemetry;
    telemetry::LifecycleFacts& facts;
};

// The screen of every step, built with the flow's continue and back.
OnboardingView::ScreenFactory onboardingScreens(OnboardingServices services);

}  // namespace orvelle::onboarding

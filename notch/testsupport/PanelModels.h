#pragma once

#include "core/Clock.h"
#include "core/UserDefaults.h"
#include "services/PreferencesModel.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "settingsmodels/testsupport/SelectionFakes.h"

namespace orvelle::testing {

// The application's models the strip's panel reads, as a fresh install has them: English spoken, no
// translation, and preferences over a loopback control plane that were never loaded (no tones).
struct PanelModels {
    PanelModels(UserDefaults& defaults, Clock& clock)
        : languages(defaults, clock, [] { return QStringList{QStringLiteral("en")}; }),
          translation(defaults, clock, reader, typist) {}

    FakeSelectionReader reader;
    FakeSelectionTypist typist;
    settingsmodels::SpokenLanguages languages;
    settingsmodels::Translation translation;
    ControlPlaneFixture cp;
    services::PreferencesModel preferences{cp.transport};
};

}  // namespace orvelle::testing

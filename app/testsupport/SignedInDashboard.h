#pragma once

#include "app/DashboardView.h"
#include "app/testsupport/ModelParts.h"
#include "dictionary/testsupport/DictionaryPeer.h"
#include "services/testsupport/ServiceTestSupport.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace orvelle::testing {

// A signed-in application model whose control plane is a loopback server holding the user's dictionary,
// and its dashboard once opened: what the dashboard's tests and its benchmark run on.
struct SignedInDashboard : ModelParts {
    ControlPlaneFixture cp;
    DictionaryPeer peer{cp.server};
    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<app::DashboardView> dashboard;

    SignedInDashboard();

    // Shows the dashboard, off screen.
    void open();
    // Shows the dashboard as the active window, so that keys sent to QApplication::focusWidget() arrive
    // as a person's would; false when it never became active.
    bool openInFront();
    // Opens Home in an active session and runs until its dictionary, stats and tones have all failed; gives
    // the longest time the event loop stood still meanwhile.
    std::chrono::milliseconds openHomeUntilItsCallsFailed();

    // A control-plane answer of megabytes: a list of 60000 words.
    static QByteArray outsizedAnswer();
};

}  // namespace orvelle::testing

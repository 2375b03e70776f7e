#pragma once

#include "dictionary/DictionaryModel.h"
#include "dictionary/LiveDictionary.h"
#include "dictionary/testsupport/DictionaryPeer.h"
#include "services/testsupport/ServiceTestSupport.h"
#include "testing/ManualClock.h"
#include "ui/testsupport/ToastFixture.h"

#include <gtest/gtest.h>

namespace orvelle::testing {

// A dictionary model over the loopback control plane, with a toast centre on the same manual clock.
struct DictionaryFixture {
    ControlPlaneFixture cp;
    DictionaryPeer peer{cp.server};
    ManualClock clock;
    RecordingAnnouncer announcer;
    ui::ToastCenter toasts{clock, announcer};
    dictionary::DictionaryModel model{std::make_shared<dictionary::LiveDictionary>(services::DictionaryClient(cp.transport)), clock};

    void load() {
        bool done = false;
        model.loadIfIdle([&done] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // Waits until the toast centre shows something new (or the condition holds).
    bool waitForToast() {
        toasts.dismiss();
        return waitUntil([&] { return toasts.current().has_value(); });
    }
    QString toastText() const { return toasts.current() ? toasts.current()->text : QString(); }
};

}  // namespace orvelle::testing

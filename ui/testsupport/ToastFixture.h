#pragma once

#include "testing/ManualClock.h"
#include "ui/Announcer.h"
#include "ui/ToastCenter.h"

#include <QList>
#include <gtest/gtest.h>

namespace orvelle::testing {

// Records what was announced; `hasWindow` false plays an application with no window to speak on.
struct RecordingAnnouncer : ui::Announcer {
    bool hasWindow = true;
    QList<std::pair<QString, int>> said;
    bool announce(const QString& text, int priority) override {
        if (!hasWindow) return false;
        said.append({text, priority});
        return true;
    }
};

// A toast centre on a manual clock.
class ToastFixture : public ::testing::Test {
protected:
    ManualClock clock;
    RecordingAnnouncer announcer;
    ui::ToastCenter center{clock, announcer};
};

}  // namespace orvelle::testing

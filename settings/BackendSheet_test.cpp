/*
 * Checks the backend addresses at three depths: the static checks on a plain string, the model
 * driven directly, and the sheet driven through its field, button and keys. Applied addresses live
 * in Endpoints::Runtime, outside any model, so tests that reach a model hold an Overrides guard
 * that clears them afterwards. Closing is observed through a counter raised by the callback given
 * to the model.
 */
#include "settings/BackendSheet.h"

#include "core/Endpoints.h"
#include "core/UserDefaults.h"
#include "ui/TextButton.h"
#include "ui/testsupport/Screens.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settings;

namespace {
// Clears in the destructor so that it also happens when an ASSERT leaves the test early. An
// override left behind would fail the nullopt checks of whichever test runs next.
struct Overrides {
    ~Overrides() { Endpoints::Runtime::clearOverrides(); }
};

// The sheet over a model of its own, counting how often it asks to close.
struct BackendSheetOnScreen : ::testing::Test {
    Overrides restore;
    InMemoryUserDefaults defaults;
    int closed = 0;
    // Order matters here: the callback writes closed and the sheet refers to the model, so both
    // must be declared earlier and are destroyed later.
    settingsmodels::BackendSheetModel model{defaults, [this] { ++closed; }};
    BackendSheet sheet{model};
};
}  // namespace

TEST(BackendSheet, OnlyAddressesThatMayCarryTheTokenAreApplied) {
    struct Case {
        QString text;
        bool gatewayOK, controlOK;
    };
    const QList<Case> cases = {
        {"", true, true},  // empty: the built-in address
        {"wss://gw.example.com/v1/stream", true, false},
        {"ws://127.0.0.1:8080/v1/stream", true, false},
        {"ws://localhost:9/x", true, false},
        {"ws://gw.example.com/v1/stream", false, false},  // the token in the clear
        {"https://cp.example.com", false, true},
        {"http://[::1]:8081", false, true},
        {"http://cp.example.com", false, false},
        {"ftp://cp.example.com", false, false},
        {"not an address", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!settingsmodels::BackendSheetModel::gatewayProblem(c.text), c.gatewayOK) << c.text.toStdString();
        EXPECT_EQ(!settingsmodels::BackendSheetModel::controlPlaneProblem(c.text), c.controlOK) << c.text.toStdString();
    }
}

TEST(BackendSheet, ApplySetsTrimmedOverridesAndCloses) {
    Overrides restore;
    InMemoryUserDefaults defaults;
    int closed = 0;
    settingsmodels::BackendSheetModel model(defaults, [&] { ++closed; });
    model.useLocal();
    EXPECT_EQ(model.gateway(), Endpoints::Local.gatewayURL);
    EXPECT_EQ(Endpoints::Runtime::gatewayOverride(), std::nullopt);  // nothing applied yet
    // The leading space and the newline are there to be trimmed; the override read back below has
    // neither.
    model.setControlPlane(" https://cp.example.com\n");
    model.apply();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Endpoints::Runtime::gatewayOverride(), Endpoints::Local.gatewayURL);
    EXPECT_EQ(Endpoints::Runtime::controlPlaneOverride(), "https://cp.example.com");

    // A new sheet shows the addresses in use, the applied ones included.
    settingsmodels::BackendSheetModel again(defaults, [] {});
    EXPECT_EQ(again.controlPlane(), "https://cp.example.com");
    again.cancel();
}

TEST_F(BackendSheetOnScreen, RefusedAddressIsNotAppliedAndTheSheetSaysWhy) {
    orvelle::testing::renderAndSave(sheet, "backend-sheet");
    sheet.gatewayField()->setText("ws://evil.example.net/stream");
    // QLineEdit sends textEdited for a person's typing but not for setText, so the test emits it
    // by hand.
    emit sheet.gatewayField()->textEdited(sheet.gatewayField()->text());
    sheet.applyButton()->click();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(Endpoints::Runtime::gatewayOverride(), std::nullopt);
    ASSERT_TRUE(model.refusal().has_value());
    EXPECT_EQ(*model.refusal(), "The gateway address must use wss://; ws:// is only allowed to this machine.");
    orvelle::testing::renderAndSave(sheet, "backend-sheet-refused");
}

// Escape in the sheet (here from a field holding the keyboard) cancels: the sheet closes, nothing applied.
TEST_F(BackendSheetOnScreen, EscapeCancels) {
    QTest::keyClicks(sheet.controlPlaneField(), QStringLiteral("https://cp.example.com"));
    QTest::keyClick(sheet.controlPlaneField(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Endpoints::Runtime::controlPlaneOverride(), std::nullopt);
}

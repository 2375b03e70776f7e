/*
 * Checks the panel's width, height and frames against numbers worked out by hand. A fixed measurer
 * replaces real fonts, so text widths are exact and the same on every machine.
 */
#include "notch/NotchPanelLayout.h"
#include "notch/testsupport/FixedMeasurer.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::notch;
using namespace orvelle::notch::NotchPanelLayout;

namespace {

// Each character counts as 6 wide unless set() gives a text its own width. The measurer is
// declared first because widths is built from it.
struct PanelLayoutTest : ::testing::Test {
    orvelle::testing::FixedMeasurer measurer{6};
    NotchTextWidths widths{measurer};
};

TEST_F(PanelLayoutTest, WidthsOfTheSpecifiedDisplays) {
    NotchPanelLayout::Inputs in;
    in.looks.toneName = QStringLiteral("Calm");
    in.looks.listRowNames = {QStringLiteral("None"), QStringLiteral("French")};
    EXPECT_EQ(stripWidth(in, widths), 520);
    // 520 + 48 = 568 wide and 135 + 48 = 183 high; centred on 720, the left edge is 720 - 284 =
    // 436.
    EXPECT_EQ(panelFrame(QRectF(0, 0, 1440, 900), 520, stripHeight(in)), QRectF(436, 0, 568, 183));

    // A 200-point notch with the tone chip at its cap (T = 116) and a chip of C = 100.
    in.cutoutWidth = 200;
    in.cutoutHeight = 32;
    measurer.set(QStringLiteral("A very long tone name"), 300);
    measurer.set(QStringLiteral("→ French"), 44);
    in.looks.toneName = QStringLiteral("A very long tone name");
    in.looks.chipText = QStringLiteral("→ French");
    EXPECT_EQ(stripWidth(in, widths), 200 + 432 + 100);

    // A wide translation row: R + 20.
    in.looks.chipText.reset();
    in.looks.listRowNames.clear();
    for (int i = 0; i < 6; ++i) in.looks.listRowNames << QString(20, QLatin1Char('x'));
    const qreal R = widths.notchTranslationRowWidths(in.looks.listRowNames, false).first;
    // Makes sure the row, not the 520 base, decides the width compared next.
    EXPECT_GT(R + 20, 520);
    EXPECT_EQ(stripWidth(in, widths), R + 20);
}

TEST_F(PanelLayoutTest, TextLooksWidenThePanelSoLongNoticesAreNeverCut) {
    NotchPanelLayout::Inputs in;
    in.looks.failureMessage = QString(120, QLatin1Char('x'));
    // 120 characters at 6 make 720; the notice below has 110, so 660.
    EXPECT_EQ(stripWidth(in, widths), 720 + 48);
    in.looks.failureMessage.reset();
    in.looks.notice = QString(110, QLatin1Char('n'));
    EXPECT_EQ(stripWidth(in, widths), 660 + 48);
}

TEST_F(PanelLayoutTest, HeightGrowsWithTheToneMenu) {
    NotchPanelLayout::Inputs in;
    in.cutoutHeight = 32;
    EXPECT_EQ(stripHeight(in), 135);
    in.cutoutHeight = 100;
    // 54 + 100 passes the minimum of 135, whereas 54 + 32 = 86 doesn't.
    EXPECT_EQ(stripHeight(in), 154);
    in.cutoutHeight = 32;
    in.isToneMenuOpen = true;
    in.hasPreferences = true;
    in.loadedTones = 3;
    EXPECT_EQ(stripHeight(in), 243);
    in.loadedTones = 0;
    EXPECT_EQ(stripHeight(in), 135 + 56);
    in.hasPreferences = false;
    EXPECT_EQ(stripHeight(in), 135 + 56);
}

TEST_F(PanelLayoutTest, CoachMarkSitsBesideTheOptimiseControl) {
    const QRectF screen(0, 0, 1440, 900);
    // Half the cutout plus 22 is 122.
    EXPECT_EQ(coachMarkFrame(screen, 200).center().x(), 720 - 122);
    EXPECT_EQ(coachMarkFrame(screen, 0).center().x(), 720 + 16);
    EXPECT_EQ(coachMarkFrame(screen, 0).top(), 44);
}

}  // namespace

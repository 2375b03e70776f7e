/*
 * Checks the layouts of NotchGeometry::make against sums worked out by hand. Text widths come from
 * a measurer that counts 6 per character unless a test sets a width, so no real font affects the
 * results. notched() supplies an onboarded display with a 200 by 32 cutout, while a default Inputs
 * has no cutout and is not onboarded.
 */
#include "notch/NotchGeometry.h"
#include "notch/testsupport/FixedMeasurer.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::notch;
using S = NotchState;

namespace {

struct GeometryTest : ::testing::Test {
    orvelle::testing::FixedMeasurer measurer{6};
    // Built from measurer, so it must stay declared after it.
    NotchTextWidths widths{measurer};
    NotchGeometry make(NotchGeometry::Inputs in) { return NotchGeometry::make(in, widths); }
    NotchGeometry::Inputs notched(S look) {
        NotchGeometry::Inputs in;
        in.look = look;
        in.cutoutWidth = 200;
        in.cutoutHeight = 32;
        in.onboarded = true;
        in.microphoneNames = {QStringLiteral("Mic")};
        return in;
    }
};

TEST_F(GeometryTest, PartLooksOnNotchedAndPlainDisplays) {
    // Resting, one microphone, tone text 40 wide, no chip: T = 72, sides 76 and 92.
    measurer.set(QStringLiteral("Calm"), 40);
    auto in = notched(S::resting);
    in.toneName = QStringLiteral("Calm");
    auto g = make(in);
    EXPECT_DOUBLE_EQ(g.width, 200 + 168);
    EXPECT_DOUBLE_EQ(g.shift, 8);
    EXPECT_EQ(g.height, 44);
    EXPECT_EQ(g.lineY, 0);

    // A translation chip centres it: u + 2 × max(76, T + C + 20).
    in.chipText = QStringLiteral("Translate");  // 54 wide → C = 110
    g = make(in);
    EXPECT_DOUBLE_EQ(g.width, 200 + 2 * (72 + 110 + 20));
    EXPECT_DOUBLE_EQ(g.shift, 0);

    // The silent row takes room on the left side only, 17.3195 + 10 + 6, so the body moves left by
    // half of that.
    g = make(notched(S::silent));
    EXPECT_DOUBLE_EQ(g.width, 200 + 33.3195);
    EXPECT_DOUBLE_EQ(g.shift, -16.65975);
    EXPECT_DOUBLE_EQ(g.height, 32.5);

    NotchGeometry::Inputs plain;
    plain.look = S::silent;
    EXPECT_DOUBLE_EQ(make(plain).width, 37.3195);
    plain.look = S::listening;
    // 24 + 18 + 10 + 48; the controls below add 56 + 10.
    EXPECT_DOUBLE_EQ(make(plain).width, 100);
    plain.look = S::listeningWithControls;
    EXPECT_DOUBLE_EQ(make(plain).width, 166);
    EXPECT_DOUBLE_EQ(make(plain).height, 44);
}

TEST_F(GeometryTest, BeforeOnboardingChipsTakeNoRoom) {
    auto in = notched(S::hoverExpanded);
    in.onboarded = false;
    in.chipText = QStringLiteral("Translate");
    in.toneName = QStringLiteral("Calm");
    const auto g = make(in);
    // L 24 + 10 + 10 = 44 on the left, 0 + 20 on the right: centred on the larger side.
    EXPECT_DOUBLE_EQ(g.width, 200 + 2 * 44);
}

TEST_F(GeometryTest, MenusSetHeightWidthAndCentre) {
    auto in = notched(S::resting);
    in.isMicMenuOpen = true;
    in.microphoneNames = {"a", "b", "c", "d", "e"};
    auto g = make(in);
    EXPECT_EQ(g.height, 160);  // four rows at most
    EXPECT_EQ(g.radius, 22);
    EXPECT_GE(g.width, 40 + 6);

    in.microphoneNames = {QString(80, QLatin1Char('m'))};  // 480 wide: capped at 340
    in.cutoutWidth = 0;
    g = make(in);
    // One name gives one row, 26 + 56.
    EXPECT_EQ(g.height, 82);
    EXPECT_EQ(g.width, 340);

    in = notched(S::hoverExpanded);
    in.isToneMenuOpen = true;
    g = make(in);
    EXPECT_EQ(g.height, 80);
    EXPECT_EQ(g.width, 200 + 2 * (56 + 20));  // the tone chip's side; more than the menu's 240
    EXPECT_EQ(g.shift, 0);

    // Without onboarding the row itself needs just 24 + 20 = 44, so the menu's minimum decides the
    // width.
    NotchGeometry::Inputs plain;
    plain.look = S::hoverExpanded;
    plain.isToneMenuOpen = true;
    plain.presetToneNames = {QStringLiteral("Calm"), QStringLiteral("Bold")};
    plain.toneName = QStringLiteral("Calm");
    // TP = (24 + 9 + 22.4) + 6 + (24 + 18) = 103.4
    EXPECT_DOUBLE_EQ(make(plain).width, 103.4 + 20);
}

TEST_F(GeometryTest, TextLooks) {
    NotchGeometry::Inputs plain;
    plain.look = S::transcribing;
    // The widest status text is "Taking longer than usual…" (25 units).
    auto g = make(plain);
    EXPECT_DOUBLE_EQ(g.width, 25 * 6 + 48);
    EXPECT_DOUBLE_EQ(g.lineY, 10);
    EXPECT_DOUBLE_EQ(g.height, 40);
    // The same 198 falls below the 291 floor that applies beside a cutout.
    EXPECT_EQ(make(notched(S::transcribing)).width, 291);
    EXPECT_EQ(make(notched(S::transcribing)).height, 34 + 30);

    auto in = notched(S::didNotCatch);
    in.failureMessage = QString(100, QLatin1Char('x'));
    EXPECT_EQ(make(in).width, 648);
    // The standard text has 28 characters, 28 * 6 + 48 = 216, so the floor of 291 holds.
    in.failureMessage.reset();
    EXPECT_EQ(make(in).width, 291);

    plain.look = S::learnedWord;
    plain.suggestionPending = true;
    plain.notice = QStringLiteral("Add Welsh?");
    // 24 + 10 + 10, with the text line starting at 10.
    EXPECT_EQ(make(plain).height, 44);
    EXPECT_EQ(make(plain).width, 60 + 115);

    in = notched(S::copiedToClipboard);
    // Taken from the text itself, as its length depends on the name of the paste keys.
    const qreal H = qreal(NotchGeometry::copiedText(false).size()) * 6;
    EXPECT_EQ(make(in).width, std::max<qreal>({394.5, H + 48, 350}));
    in.cutoutWidth = 400;
    EXPECT_EQ(make(in).width, 550);
    // This flag drops the floor of cutout width + 150, which gave the 550 above.
    in.addedLanguageNoticeOnly = true;
    EXPECT_EQ(make(in).width, std::max<qreal>(394.5, H + 48));
}

TEST_F(GeometryTest, EqualityCoversEveryField) {
    NotchGeometry a, b;
    // leftGap is not part of pill(), so comparing pills alone would miss this difference.
    b.leftGap = 1;
    EXPECT_NE(a, b);
}

}  // namespace

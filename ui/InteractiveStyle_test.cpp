/*
 * Pins down the look of interactive controls by value: the phase that the enabled, hovering and
 * pressed flags give, the ground, multiply colour, opacity and label of each style in each phase,
 * and the mix of two looks on the way between phases. The expected shades are written out here as
 * numbers, so changing one in the style means changing it here as well. The last test does the
 * same for the shared durations and the hover curve. No widget or event loop is needed, as all
 * calls are static and work on plain values.
 */
#include "ui/InteractiveStyle.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using Hover = InteractiveStyle::Hover;
using Phase = InteractiveStyle::Phase;

namespace {
QColor greyInInteractiveStyle(int n) { return QColor(n, n, n); }
const QColor clear(0, 0, 0, 0);
const QColor white(255, 255, 255);
}  // namespace

TEST(InteractiveStyle, PressedWinsOverHoveredAndDisabledIsAtRest) {
    struct Case {
        bool enabled, hovering, pressed;
        Phase phase;
    };
    // Pressed wins whether or not the pointer is over the control, and a disabled control rests
    // even when both other flags are set.
    const Case cases[] = {
        {true, false, false, Phase::rest},   {true, true, false, Phase::hovered}, {true, false, true, Phase::pressed},
        {true, true, true, Phase::pressed},  {false, true, false, Phase::rest},   {false, true, true, Phase::rest},
        {false, false, true, Phase::rest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InteractiveStyle::phase(c.enabled, c.hovering, c.pressed), c.phase)
            << c.enabled << c.hovering << c.pressed;
}

TEST(InteractiveStyle, LooksPerPhase) {
    // The three slots of each array stand for rest, hovered and pressed, in the order of the
    // phases array below.
    struct Row {
        Hover hover;
        QColor ground[3];
        QColor multiply[3];
        qreal opacity[3];
    };
    // White laid over a dark ground, so the strength is in the alpha: 0.14 * 255 = 35.7 rounds to
    // 36, and 0.22 * 255 = 56.1 rounds to 56.
    const QColor darkHover(255, 255, 255, qRound(0.14 * 255)), darkPressed(255, 255, 255, qRound(0.22 * 255));
    const Row rows[] = {
        {Hover::ghost, {clear, clear, clear}, {white, white, white}, {1, 1, 0.78}},
        {Hover::ground, {clear, greyInInteractiveStyle(239), greyInInteractiveStyle(226)}, {white, white, white}, {1, 1, 1}},
        {Hover::groundOnDark, {clear, darkHover, darkPressed}, {white, white, white}, {1, 1, 1}},
        {Hover::surface, {clear, clear, clear}, {white, greyInInteractiveStyle(249), greyInInteractiveStyle(239)}, {1, 1, 1}},
        {Hover::pale, {clear, clear, clear}, {white, greyInInteractiveStyle(239), greyInInteractiveStyle(226)}, {1, 1, 1}},
        {Hover::fill, {clear, clear, clear}, {white, white, white}, {1, 0.86, 0.78}},
        {Hover::own, {clear, clear, clear}, {white, white, white}, {1, 1, 0.78}},
    };
    const Phase phases[] = {Phase::rest, Phase::hovered, Phase::pressed};
    for (const Row& row : rows) {
        for (int i = 0; i < 3; ++i) {
            const auto look = InteractiveStyle::look(row.hover, phases[i]);
            SCOPED_TRACE(::testing::Message() << int(row.hover) << " phase " << i);
            // A clear ground is clear whatever its colour components.
            if (row.ground[i].alpha() == 0) EXPECT_EQ(look.ground.alpha(), 0);
            else EXPECT_EQ(look.ground, row.ground[i]);
            EXPECT_EQ(look.multiply, row.multiply[i]);
            EXPECT_DOUBLE_EQ(look.opacity, row.opacity[i]);
            // Only the ghost look recolours its label, and it underlines only while hovered.
            EXPECT_EQ(look.underline, row.hover == Hover::ghost && phases[i] == Phase::hovered);
            EXPECT_EQ(look.labelColor.has_value(), row.hover == Hover::ghost);
        }
    }
    EXPECT_EQ(*InteractiveStyle::look(Hover::ghost, Phase::rest).labelColor, QColor(107, 114, 128));
}

TEST(InteractiveStyle, BlendFadesAGroundInWithoutPassingThroughBlack) {
    const auto rest = InteractiveStyle::look(Hover::ground, Phase::rest);
    const auto hovered = InteractiveStyle::look(Hover::ground, Phase::hovered);
    // The resting ground has alpha 0 and the hovered one is opaque grey 239. Halfway, the grey
    // must already be the full 239 with only the alpha at half; mixing the channels from black
    // would give about 120, a dark flash.
    const auto half = InteractiveStyle::blend(rest, hovered, 0.5);
    EXPECT_EQ(half.ground.red(), 239);
    // An alpha kept in 8 bits cannot hold exactly one half (127 / 255 is about 0.498), hence the
    // tolerance.
    EXPECT_NEAR(half.ground.alphaF(), 0.5, 0.01);
    // The ends must equal the given looks exactly, so a finished fade leaves no trace of the other
    // look.
    EXPECT_EQ(InteractiveStyle::blend(rest, hovered, 0), rest);
    EXPECT_EQ(InteractiveStyle::blend(rest, hovered, 1), hovered);
    const auto fill = InteractiveStyle::blend(InteractiveStyle::look(Hover::fill, Phase::rest),
                                                 InteractiveStyle::look(Hover::fill, Phase::hovered), 0.5);
    // Halfway between opacity 1 and 0.86.
    EXPECT_DOUBLE_EQ(fill.opacity, 0.93);
}

TEST(InteractiveMotion, SharedCurves) {
    EXPECT_EQ(InteractiveMotion::hover().duration.count(), 150);
    EXPECT_EQ(InteractiveMotion::press().duration.count(), 80);
    EXPECT_EQ(InteractiveMotion::reveal().duration.count(), 220);
    // Ease-out: fast at first, so halfway through the time more than half the change is done.
    EXPECT_GT(InteractiveMotion::hover().curve.valueForProgress(0.5), 0.6);
    EXPECT_NEAR(InteractiveMotion::hover().curve.valueForProgress(1), 1, 1e-6);
}

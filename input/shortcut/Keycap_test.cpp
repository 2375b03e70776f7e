/*
 * Checks the cap's proportions as numbers and then its look in a rendered image. The pixel checks
 * take their positions from capRect(), so they follow the cap when label widths change with the
 * font.
 */
#include "input/shortcut/Keycap.h"

#include "ui/Font.h"
#include "ui/testsupport/Screens.h"

#include <QFontMetricsF>
#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using orvelle::testing::near;
using orvelle::testing::pixelAt;

TEST(Keycap, ProportionsFollowTheHeight) {
    const auto look = KeycapLook::of(ShortcutModifierKey::control, false, 20);
    EXPECT_EQ(look.label, "Ctrl");
    EXPECT_EQ(look.spokenName, "Ctrl");
    // The expected values are the look's factors times 20, for example 1.3069 * 20 = 26.14; the
    // ring radius is the corner radius plus 2.
    EXPECT_NEAR(look.minimumWidth(), 26.14, 0.01);
    EXPECT_NEAR(look.cornerRadius(), 3.56, 0.01);
    EXPECT_NEAR(look.ringRadius(), 5.56, 0.01);
    EXPECT_NEAR(look.width(0), 26.14, 0.01) << "a narrow label keeps the minimum width";
    EXPECT_NEAR(look.width(40), 40 + 2 * 6.4, 1e-9);

    Keycap cap(look);
    EXPECT_EQ(cap.accessibleName(), "Ctrl key");
    EXPECT_DOUBLE_EQ(cap.capRect().height(), 20);
    EXPECT_GE(cap.capRect().width(), 26.1);

    // The fn key is named and drawn like the others, and its cap is as wide as "Right Ctrl" needs.
    Keycap fn(KeycapLook::of(ShortcutModifierKey::fn, true, 20));
    EXPECT_EQ(fn.look().label, "Right Ctrl");
    EXPECT_EQ(fn.accessibleName(), "Right Ctrl key");
    // The font size 12 is 0.6 of the height 20, the size the cap itself uses for its label.
    // Measuring here keeps the expected width independent of the installed font.
    const qreal text = QFontMetricsF(ui::Font::system(12, QFont::DemiBold)).horizontalAdvance("Right Ctrl");
    EXPECT_NEAR(fn.capRect().width(), text + 2 * 6.4, 0.5);
    // The right edge of the cap includes the left margin, so the hint must cover both.
    EXPECT_GE(fn.sizeHint().width(), fn.capRect().right());
}

TEST(Keycap, RendersCapsLitAndUnlit) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    // The cap is lit from construction and rendered without waiting, so its ring has to start
    // fully shown instead of fading in.
    auto* fn = new Keycap(KeycapLook::of(ShortcutModifierKey::fn, true, 40));
    auto* control = new Keycap(KeycapLook::of(ShortcutModifierKey::control, false, 40));
    auto* option = new Keycap(KeycapLook::of(ShortcutModifierKey::option, true, 40));
    layout->addWidget(fn);
    layout->addWidget(control);
    layout->addWidget(option);
    row.resize(row.sizeHint());
    const QImage image = testing::renderAndSave(row, "keycaps");

    // Positions are local to a cap, while the image shows the whole row, hence the mapping.
    auto at = [&](Keycap* cap, QPointF local) { return pixelAt(image, cap->mapTo(&row, local)); };
    const QRectF c = control->capRect();
    // The border is about 1.8 thick at height 40, so 3 points down is already past it and on the
    // white fill.
    EXPECT_TRUE(near(at(control, c.topLeft() + QPointF(c.width() / 2, 3)), Qt::white)) << "white cap";
    // The ring sits 3 points outside the cap: orange on a lit key, background on an unlit one.
    const QRectF o = option->capRect();
    EXPECT_TRUE(near(at(option, QPointF(o.center().x(), o.top() - 2)), KeycapLook::ringColor, 12));
    // The same spot beside an unlit cap must show the bare background, which proves that the ring
    // is skipped and not just pale.
    EXPECT_TRUE(near(at(control, QPointF(c.center().x(), c.top() - 2)), Qt::white));
    const QRectF f = fn->capRect();
    EXPECT_TRUE(near(at(fn, QPointF(f.center().x(), f.top() - 2)), KeycapLook::ringColor, 12));
    // The hard shadow darkens the strip just below the cap.
    EXPECT_LT(at(control, QPointF(c.center().x(), c.bottom() + 1.5)).lightness(), 200);
}

}  // namespace
}  // namespace orvelle::input

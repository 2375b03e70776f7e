/*
 * Checks the themed controls by rendering them to images, sampling pixels and sending simulated
 * pointer input. The usual path is to build a control, size it through a layout or resize, render
 * it and compare pixels with theme colours, changing its state between pictures. A widget's
 * geometry includes its outset, so positions inside the visible box are often worked out from
 * Outset::of. Controls made with new belong to the page whose layout they join and are deleted
 * with it.
 */
#include "ui/Drawing.h"
#include "ui/BackButton.h"
#include "ui/GlassSurface.h"
#include "ui/KeycapFn.h"
#include "ui/Outset.h"
#include "ui/PrimaryButton.h"
#include "ui/ProviderButton.h"
#include "ui/RefreshButton.h"
#include "ui/SignInBackground.h"
#include "ui/Theme.h"
#include "ui/WarningBanner.h"
#include "ui/testsupport/Pointer.h"
#include "ui/testsupport/Screens.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

namespace {

// A column 320 wide holding one control, the way a sign-in page lays them out.
struct Column {
    // Declared before layout, whose initialiser takes its address. It also deletes the control
    // handed to the constructor when the Column goes, so callers pass one made with new.
    QWidget page;
    QVBoxLayout* layout = new QVBoxLayout(&page);
    explicit Column(QWidget* control, int width = 320) {
        // At the default width the control gets 320 - 2 × 20 = 280 across; the stretch below takes
        // the spare height and keeps it at the top.
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(control);
        layout->addStretch();
        page.resize(width, 140);
        // Runs the layout at once, without waiting for the page to be shown; the tests read
        // geometry right after construction.
        layout->activate();
    }
};

// The layout box of a control (its geometry less its outset).
QRect layoutBoxInThemeControls(const QWidget* w) { return w->geometry().marginsRemoved(Outset::of(w)); }

// Scans the area row by row in device pixels and stops at the first match: at a pixel ratio of 2,
// (100, 36, 120, 20) covers x 200 to 439 and y 72 to 111. An empty area gives false, and the area
// has to lie within the image because nothing clamps it.
bool contains(const QImage& image, const QRectF& area, const QColor& colour, int tolerance = 8) {
    const qreal s = image.devicePixelRatio();
    for (int y = int(area.top() * s); y < int(area.bottom() * s); ++y)
        for (int x = int(area.left() * s); x < int(area.right() * s); ++x)
            if (near(image.pixelColor(x, y), colour, tolerance)) return true;
    return false;
}

}  // namespace

TEST(PrimaryButton, FillsTheWidthAndGreysOutWhenDisabled) {
    int runs = 0;
    auto* enabled = new PrimaryButton("Continue", true, [&] { ++runs; });
    Column column(enabled);
    EXPECT_EQ(layoutBoxInThemeControls(enabled), QRect(20, 20, 280, 52));
    const QImage on = renderAndSave(column.page, "primary-button-enabled");
    // 10 in from the left of the box and halfway down its 52, clear of the title; the hovered and
    // disabled pictures are read at the same spot.
    EXPECT_TRUE(near(pixelAt(on, {30, 46}), Theme::ink));
    QTest::mouseClick(enabled, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // Hovered, the fill look fades the whole plate to 86 %.
    pointerEnters(enabled, QPointF(40, 20));
    const QImage hovered = renderAndSave(column.page, "primary-button-hovered");
    // Each channel is mixed with the white behind the plate: 15 gives 48.6, so 49, 26 gives 58 and
    // 42 gives 72.
    const QColor faded(qRound(15 * 0.86 + 255 * 0.14), qRound(26 * 0.86 + 255 * 0.14), qRound(42 * 0.86 + 255 * 0.14));
    EXPECT_TRUE(near(pixelAt(hovered, {30, 46}), faded, 2));
    pointerLeaves(enabled);

    enabled->setEnabled(false);
    const QImage off = renderAndSave(column.page, "primary-button-disabled");
    EXPECT_TRUE(near(pixelAt(off, {30, 46}), Theme::muted));
    EXPECT_TRUE(contains(off, QRectF(100, 36, 120, 20), Qt::white, 4)) << "the title stays white";
    QTest::mouseClick(enabled, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(ProviderButton, OutlinedIsTwoPointsTallerAndBusyStillClicks) {
    int clicks = 0;
    auto* filled = new ProviderButton("checkmark.circle", QSizeF(18, 18), "Continue with Mail", true, false, [&] { ++clicks; });
    auto* outlined = new ProviderButton("checkmark.circle", QSizeF(18, 18), "Continue with Mail", false, true, [&] { ++clicks; });
    Column a(filled), b(outlined);
    EXPECT_EQ(layoutBoxInThemeControls(filled).height(), 52);
    EXPECT_EQ(layoutBoxInThemeControls(outlined).height(), 54);
    const QImage f = renderAndSave(a.page, "provider-button-filled");
    // The page is grey 250 rather than white here, so that the white plate stands out and the
    // shadow shows as a lightness below 250.
    const QImage o = renderAndSave(b.page, "provider-button-outlined-busy", Theme::grey(250));
    EXPECT_TRUE(near(pixelAt(f, {26, 46}), Theme::ink));
    EXPECT_TRUE(near(pixelAt(o, {26, 47}), Qt::white));
    // The hairline on the outline, and the soft shadow under it.
    EXPECT_TRUE(near(pixelAt(o, {100, 20.25}), Theme::hairline, 6));
    EXPECT_LT(pixelAt(o, {100, 74.5}).lightness(), 250);
    // Busy: a spinner in the ink colour stands in the icon's slot, and the click still goes through.
    EXPECT_TRUE(outlined->isBusy());
    // The layout box is in the page's coordinates and mouseClick wants the button's own, so the
    // button's position is taken off; this aims at the middle of the visible box.
    QTest::mouseClick(outlined, Qt::LeftButton, {}, layoutBoxInThemeControls(outlined).center() - outlined->pos());
    EXPECT_EQ(clicks, 1);
}

TEST(BackButton, WhiteDiscThatDarkensUnderThePointer) {
    BackButton back([] {});
    EXPECT_EQ(back.accessibleName(), "Back");
    EXPECT_EQ(back.sizeHint().shrunkBy(Outset::of(&back)), QSize(34, 34));
    const QMargins o = Outset::of(&back);
    const QImage rest = renderAndSave(back, "back-button", Theme::grey(245));
    // 8 in from the left of the 34 disc at mid-height, outside the area from 12 on where the
    // chevron is looked for; the hovered picture is read at the same point, so the two compare
    // directly.
    EXPECT_TRUE(near(pixelAt(rest, {o.left() + 8.0, o.top() + 17.0}), Qt::white, 2));
    pointerEnters(&back, QPointF(o.left() + 17, o.top() + 17));
    const QImage hovered = renderAndSave(back, "back-button-hovered", Theme::grey(245));
    EXPECT_TRUE(near(pixelAt(hovered, {o.left() + 8.0, o.top() + 17.0}), InteractivePalette::surfaceHover, 2));
    // The chevron is drawn in the secondary ink.
    EXPECT_TRUE(contains(rest, QRectF(o.left() + 12, o.top() + 10, 10, 14), Theme::inkSecondary, 12));
}

TEST(RefreshButton, BusyIgnoresClicksAndShowsNoHighlight) {
    int runs = 0;
    RefreshButton refresh(true, [&] { ++runs; });
    refresh.resize(refresh.sizeHint());
    EXPECT_EQ(refresh.accessibleName(), "Refreshing");
    pointerEnters(&refresh);
    EXPECT_TRUE(refresh.isPointerOver());
    // The pointer is still tracked while busy and only the highlight is held back, which lets it
    // appear below as soon as busy ends, without a new enter event.
    EXPECT_FALSE(refresh.showsHighlight());
    QTest::mouseClick(&refresh, Qt::LeftButton);
    // The action is queued rather than run inside the click, so the queue is drained first;
    // otherwise the count would be 0 even if the click had been taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    const QImage busy = renderAndSave(refresh, "refresh-button-busy");
    EXPECT_TRUE(near(pixelAt(busy, {3, 17}), Qt::white, 1));

    // Done: the pointer is still over it, so the highlight shows at once; the action runs after the click.
    refresh.setBusy(false);
    EXPECT_EQ(refresh.accessibleName(), "Refresh");
    EXPECT_TRUE(refresh.showsHighlight());
    const QImage hovered = renderAndSave(refresh, "refresh-button-hovered");
    EXPECT_TRUE(near(pixelAt(hovered, {3, 17}), InteractivePalette::surfaceHover, 1));
    EXPECT_TRUE(near(pixelAt(hovered, {0.25, 17}), RefreshButton::borderHover, 4));
    QTest::mouseClick(&refresh, Qt::LeftButton);
    EXPECT_EQ(runs, 0) << "the click returns before the action runs";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    pointerLeaves(&refresh);
    EXPECT_FALSE(refresh.showsHighlight());
    EXPECT_TRUE(near(pixelAt(renderWidget(refresh), {0.25, 17}), RefreshButton::borderColor, 4));
}

TEST(WarningBanner, HugsShortTextsAndWrapsLongOnesWithin520) {
    auto* shortBanner = new WarningBanner("Microphone access is off.");
    auto* longBanner = new WarningBanner(
        "Orvelle cannot hear you until microphone access is allowed in the system settings. Open the privacy "
        "settings, allow the microphone for Orvelle, then come back here to continue with the next step.");
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(shortBanner, 0, Qt::AlignHCenter);
    layout->addWidget(longBanner, 0, Qt::AlignHCenter);
    layout->addStretch();
    page.resize(800, 220);
    layout->activate();
    // box() is in the banner's own coordinates and has to be moved by its position in the page. Of
    // the 800, 760 is offered between the margins, so a centred 520 box runs from 140 to 660, with
    // its middle at 400.
    const QRectF shortBox = shortBanner->box().translated(shortBanner->pos());
    const QRectF longBox = longBanner->box().translated(longBanner->pos());
    EXPECT_LT(shortBox.width(), 300);
    EXPECT_EQ(longBox.width(), 520);
    EXPECT_NEAR(longBox.center().x(), 400, 1) << "centred in the width offered";
    EXPECT_GT(longBox.height(), shortBox.height()) << "the long text wraps";
    const QImage image = renderAndSave(page, "warning-banners");
    EXPECT_TRUE(near(pixelAt(image, {longBox.left() + 6, longBox.center().y()}), WarningBanner::fill, 2));
    EXPECT_TRUE(contains(image, QRectF(longBox.left() + 14, longBox.top() + 4, 14, longBox.height() - 8),
                         WarningBanner::ink, 16));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(longBanner);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
}

TEST(GlassSurface, RimWidthGrowsWithTheShorterSideWithinBounds) {
    struct Case {
        QSizeF size;
        qreal rim;
    };
    // The expected rim is 0.085 × √(shorter side), held between 0.7 and 1.4: 60 gives 0.66 and is
    // raised to 0.7, 300 gives 1.47 and is cut to 1.4, 150 gives 1.04. In 1000 by 200 the 200
    // decides, giving 1.20, where 1000 would have hit the upper bound; an empty size still gets
    // 0.7.
    const Case cases[] = {{{0, 0}, 0.7}, {{100, 60}, 0.7}, {{400, 300}, 1.4}, {{150, 150}, 0.085 * std::sqrt(150.0)},
                          {{1000, 200}, 0.085 * std::sqrt(200.0)}};
    for (const Case& c : cases) EXPECT_NEAR(Drawing::glassRimWidth(c.size), c.rim, 1e-9) << c.size.width();

    GlassSurface glass(16, QColor(255, 255, 255, 140));
    glass.resize(240, 120);
    const QImage image = renderAndSave(glass, "glass-surface", QColor(30, 64, 175));
    const QColor inside = pixelAt(image, {120, 60});
    // The tint (white at 55 %) over the page, untouched by rim and shade in the middle.
    EXPECT_NEAR(inside.red(), 30 + (255 - 30) * 140 / 255.0, 3);
    EXPECT_NEAR(inside.blue(), 175 + (255 - 175) * 140 / 255.0, 3);
    // The rim is brightest at the top-left.
    EXPECT_GT(pixelAt(image, {30, 0.5}).lightness(), pixelAt(image, {210, 119.5}).lightness());
}

// The key's label is read on the tray's hint and the cards at real size: on every cap they use, its
// letters are set at a size that can be read (the label "fn" at least seven pixels across).
TEST(KeycapFn, LabelStaysReadableOnSmallCaps) {
    for (const qreal height : {16.5, 20.0}) {
        SCOPED_TRACE(height);
        KeycapFn key(height);
        const QImage image = renderWidget(key, Qt::white, 1);
        // The label sits in the upper part of the key, inside its rim and above its skirt and shadow; any
        // ink there darker than the key's light face belongs to the letters.
        const QSizeF picture = KeycapFn::pictureSize(height);
        // For the 20 high key, int(26.14) - 4 gives 22 columns, leaving out 2 on either side; the
        // image is rendered at a scale of 1, so each column is one pixel of the real size.
        EXPECT_GE(darkColumns(image, QRect(2, 2, int(picture.width()) - 4, int(picture.height() * 0.7) - 2), 230), 7);
        if (height == 20.0) saveScreen(renderWidget(key, Qt::white, 4), "keycap-fn-20");
    }
}

TEST(KeycapFn, KeepsItsProportionsAndCastsAHardShadow) {
    EXPECT_NEAR(KeycapFn::pictureSize(20).width(), 26.14, 0.01);
    EXPECT_NEAR(KeycapFn::shadowDrop(20), 1.78, 0.01);
    KeycapFn key(20);
    EXPECT_EQ(key.accessibleName(), "fn key");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&key)->role(), QAccessible::Graphic);
    EXPECT_EQ(key.sizeHint().shrunkBy(Outset::of(&key)), QSize(27, 20));
    key.resize(key.sizeHint());
    // The key ends at 20 and its shadow about 1.8 lower, so the sample at y 21 lies in the shadow;
    // 255 × 0.65 is 165.75, hence 166.
    const QImage image = renderAndSave(key, "keycap-fn");
    // Just below the key: the black shadow at 35 % over white.
    EXPECT_TRUE(near(pixelAt(image, {13, 21}), QColor(166, 166, 166), 10)) << pixelAt(image, {13, 21}).name().toStdString();
}

TEST(SignInBackground, GlowFramesAndCrossFade) {
    // The second argument lifts the top of the raised glow: with 0 it is at 800 - 315 = 485, with
    // 100 at 385. The resting glow is 274 high from 546.5, so it ends at 820.5, beyond the 800
    // high page.
    const auto f = SignInBackground::frames(QSizeF(1000, 800), 0);
    EXPECT_DOUBLE_EQ(f.raised.height(), 315);
    EXPECT_DOUBLE_EQ(f.raised.bottom(), 800);
    EXPECT_DOUBLE_EQ(f.resting.height(), 274);
    EXPECT_DOUBLE_EQ(f.resting.top(), 546.5);
    EXPECT_DOUBLE_EQ(f.resting.bottom() - 800, 20.5);  // clipped away
    const auto risen = SignInBackground::frames(QSizeF(1000, 800), 100);
    EXPECT_DOUBLE_EQ(risen.raised.top(), 800 - 415);

    SignInBackground background(0, SignInBackground::Glow::resting);
    background.resize(500, 400);
    const QImage resting = renderAndSave(background, "sign-in-background-resting", Qt::black);
    EXPECT_TRUE(near(pixelAt(resting, {250, 10}), Qt::white, 1));
    EXPECT_FALSE(near(pixelAt(resting, {250, 396}), Qt::white, 10)) << "the glow at the bottom edge";
    background.setGlow(SignInBackground::Glow::raised);
    const QImage raised = renderAndSave(background, "sign-in-background-raised", Qt::black);
    EXPECT_NE(pixelAt(raised, {250, 396}), pixelAt(resting, {250, 396}));
}

TEST(ThemeControls, SignInPageGallery) {
    // The controls together on the sign-in backdrop, for a person to look at.
    SignInBackground page(0, SignInBackground::Glow::resting);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(40, 24, 40, 24);
    column->setSpacing(14);
    column->addWidget(new BackButton([] {}), 0, Qt::AlignLeft);
    column->addWidget(new KeycapFn(28), 0, Qt::AlignHCenter);
    auto* banner = new WarningBanner("Microphone access is off. Allow it in the system settings to dictate.");
    // Added without an alignment, so the column's 440 - 2 × 40 = 360 decides its width and not its
    // limit of 520.
    column->addWidget(banner);
    column->addWidget(new ProviderButton("checkmark.circle", QSizeF(18, 18), "Continue with Mail", true, false, [] {}));
    column->addWidget(new ProviderButton("checkmark.circle", QSizeF(18, 18), "Continue with a code", false, false, [] {}));
    column->addWidget(new PrimaryButton("Continue", true, [] {}));
    column->addWidget(new RefreshButton(false, [] {}), 0, Qt::AlignRight);
    column->addStretch();
    page.resize(440, 560);
    column->activate();
    const QImage image = renderAndSave(page, "theme-controls-gallery");
    EXPECT_TRUE(near(pixelAt(image, {6, 6}), Qt::white, 1));
    // The banner wraps to the column's width and its widget is tall enough for the whole box.
    EXPECT_LE(banner->box().bottom(), banner->height() - Outset::of(banner).bottom() + 0.5);
}

/*
 * Checks the button's looks, hover, clicks, cursor, padding and motion by sending synthetic
 * pointer events to real widgets and then reading their state or rendered pixels. The helpers
 * build a label, put a button into one of three states and compute a faded colour, so a test can
 * compare a pixel with a known value. Cursor tests swap in a RecordingCursorStack before the first
 * enter and read its push and pop calls. Except in the motion test, colours and progress are read
 * straight after an event, without waiting for a tween.
 */
#include "ui/InteractiveButton.h"

#include "ui/FlowLayout.h"
#include "ui/Font.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"
#include "ui/MotionSettings.h"
#include "ui/testsupport/Pointer.h"
#include "ui/testsupport/RecordingCursorStack.h"
#include "ui/testsupport/Screens.h"

#include <QHBoxLayout>
#include <QTest>
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;
using Hover = InteractiveStyle::Hover;

namespace {

TextButton::Label textLabel(const QString& text, QColor color = Theme::ink) {
    return {.text = text, .font = Font::system(13), .color = color};
}

// The 14 wide side padding keeps x = 4, where the tests probe the plate, clear of the text.
TextButton::Label plateLabel(QColor fill, QColor text = Theme::ink) {
    return {.text = "Continue", .font = Font::system(13, QFont::DemiBold), .color = text, .fill = fill,
            .plateRadius = 8, .sidePadding = 14, .height = 32};
}

// The order matters: EveryLookRendersItsThreePhases casts 0, 1 and 2 to this type and uses the
// same numbers as indexes for names and expected colours.
enum class State { rest, hovered, pressed };

std::unique_ptr<TextButton> button(TextButton::Label label, InteractiveStyle style, State state) {
    auto b = std::make_unique<TextButton>(std::move(label), style);
    b->resize(b->sizeHint());
    if (state != State::rest) pointerEnters(b.get());
    if (state == State::pressed) QTest::mousePress(b.get(), Qt::LeftButton, {}, b->rect().center());
    return b;
}

// Composites each channel as colour times opacity plus background times the rest: white over 15 at
// 0.14 is 35.7 + 12.9, rounded to 49.
QColor over(QColor c, QColor background, qreal opacity) {
    auto m = [&](int x, int y) { return qRound(x * opacity + y * (1 - opacity)); };
    return QColor(m(c.red(), background.red()), m(c.green(), background.green()), m(c.blue(), background.blue()));
}

}  // namespace

TEST(InteractiveButton, EveryLookRendersItsThreePhases) {
    const QMargins padding(6, 8, 6, 8);
    const QColor dark(15, 15, 15);
    const char* phaseNames[] = {"rest", "hovered", "pressed"};
    struct Case {
        const char* name;
        TextButton::Label label;
        InteractiveStyle style;
        QColor background;
        QColor expected[3];  // at the probe
        bool probeInPadding;
    };
    const QColor ink = Theme::ink;
    // The ground looks are probed in the padding, because they paint there and leave the label's
    // colours alone; the others have no ground and change the plate itself. `own` expects the
    // plain ink when hovered, since that look leaves the hover drawing to the label, but still
    // fades to 0.78 when pressed.
    const Case cases[] = {
        {"ground", textLabel("Show all"), {Hover::ground, 8, padding}, Qt::white,
         {Qt::white, Theme::grey(239), Theme::grey(226)}, true},
        {"groundOnDark", textLabel("Show all", Qt::white), {Hover::groundOnDark, 8, padding}, dark,
         {dark, over(Qt::white, dark, 0.14), over(Qt::white, dark, 0.22)}, true},
        {"surface", plateLabel(Qt::white), {Hover::surface, 8, {}}, Theme::hairline,
         {Qt::white, Theme::grey(249), Theme::grey(239)}, false},
        {"pale", plateLabel(Qt::white), {Hover::pale, 8, {}}, Theme::hairline,
         {Qt::white, Theme::grey(239), Theme::grey(226)}, false},
        {"fill", plateLabel(ink, Qt::white), {Hover::fill, 8, {}}, Qt::white,
         {ink, over(ink, Qt::white, 0.86), over(ink, Qt::white, 0.78)}, false},
        {"own", plateLabel(ink, Qt::white), {Hover::own, 8, {}}, Qt::white, {ink, ink, over(ink, Qt::white, 0.78)}, false},
    };
    for (const Case& c : cases) {
        for (int phase = 0; phase < 3; ++phase) {
            SCOPED_TRACE(std::string(c.name) + " " + phaseNames[phase]);
            auto b = button(c.label, c.style, State(phase));
            const QImage image = renderWidget(*b, c.background);
            saveScreen(image, QStringLiteral("interactive-%1-%2").arg(c.name, phaseNames[phase]));
            // In the padding above the label (ground looks) or on the plate left of its text.
            const QPointF probe = c.probeInPadding ? QPointF(b->width() / 2.0, 3) : QPointF(4, b->height() / 2.0);
            EXPECT_TRUE(near(pixelAt(image, probe), c.expected[phase], 2)) << pixelAt(image, probe).name().toStdString();
        }
    }
    // The ghost link: grey label at rest and hovered (the hover adds only the underline), faded when pressed.
    auto rest = button(textLabel("Learn more"), {Hover::ghost, 8, QMargins(6, 4, 6, 4)}, State::rest);
    auto hovered = button(textLabel("Learn more"), {Hover::ghost, 8, QMargins(6, 4, 6, 4)}, State::hovered);
    auto pressed = button(textLabel("Learn more"), {Hover::ghost, 8, QMargins(6, 4, 6, 4)}, State::pressed);
    const QImage r = renderAndSave(*rest, "interactive-ghost-rest");
    const QImage h = renderAndSave(*hovered, "interactive-ghost-hovered");
    const QImage p = renderAndSave(*pressed, "interactive-ghost-pressed");
    EXPECT_NE(r, h);
    EXPECT_NE(r, p);
    // The darkest pixel of the label is the ghost grey (anti-aliasing only lightens it), never the ink.
    auto darkest = [](const QImage& image) {
        QColor best = Qt::white;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() < best.lightness()) best = image.pixelColor(x, y);
        return best;
    };
    EXPECT_TRUE(near(darkest(r), InteractivePalette::ghostLabel, 6)) << darkest(r).name().toStdString();
    // Opacity 0.78 lets the background behind the label through, so even its darkest pixel gets
    // lighter.
    EXPECT_GT(darkest(p).lightness(), darkest(r).lightness());
}

// Both buttons are disabled, but only one receives an enter and a click. Equal images at the end
// therefore show that neither event left a trace, and the counters show that no click or cursor
// push got out.
TEST(InteractiveButton, DisabledGhostLinkIgnoresHoverAndPress) {
    RecordingCursorStack cursor;
    auto rest = button(textLabel("Learn more"), {Hover::ghost, 8, {}}, State::rest);
    rest->setEnabled(false);
    TextButton disabled(textLabel("Learn more"), {Hover::ghost, 8, {}});
    CursorStack::install(&disabled, &cursor);
    disabled.setEnabled(false);
    disabled.resize(disabled.sizeHint());
    int clicks = 0;
    QObject::connect(&disabled, &QAbstractButton::clicked, [&] { ++clicks; });
    pointerEnters(&disabled);
    QTest::mouseClick(&disabled, Qt::LeftButton, {}, disabled.rect().center());
    EXPECT_FALSE(disabled.isHovering());
    EXPECT_EQ(disabled.phase(), InteractiveStyle::Phase::rest);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(cursor.depth, 0) << "the cursor stays an arrow";
    EXPECT_EQ(renderWidget(disabled), renderWidget(*rest));
}

// EnabledChange clears the hover but leaves the button's record that the pointer is inside.
// Enabling again therefore changes nothing until a leave and a new enter. The final call list has
// just one more push, so enabling alone did not raise the hand.
TEST(InteractiveButton, DisablingUnderThePointerDropsHoverUntilTheNextHoverChange) {
    RecordingCursorStack cursor;
    auto b = button(textLabel("Show all"), {Hover::ground, 8, {}}, State::rest);
    CursorStack::install(b.get(), &cursor);
    pointerEnters(b.get());
    ASSERT_TRUE(b->isHovering());
    EXPECT_TRUE(b->showsPointingHand());
    b->setEnabled(false);
    EXPECT_FALSE(b->isHovering());
    EXPECT_EQ(cursor.calls, QStringList({"push", "pop"}));
    b->setEnabled(true);
    EXPECT_FALSE(b->isHovering());
    EXPECT_EQ(b->phase(), InteractiveStyle::Phase::rest);
    pointerLeaves(b.get());
    pointerEnters(b.get());
    EXPECT_TRUE(b->isHovering());
    EXPECT_EQ(cursor.calls, QStringList({"push", "pop", "push"}));
}

// Two ways to lose a hovered button: hide() runs its hideEvent(), while delete has to lower the
// hand as the button is destroyed along with hand_. The exact calls are compared as well as the
// depth, so a second pop from either path would fail the test.
TEST(InteractiveButton, RemovedWhileHoveredPopsTheHandOnce) {
    RecordingCursorStack cursor;
    QWidget window;
    CursorStack::install(&window, &cursor);
    auto* hidden = new TextButton(textLabel("One"), {Hover::ground, 8, {}}, &window);
    auto* deleted = new TextButton(textLabel("Two"), {Hover::ground, 8, {}}, &window);
    window.show();
    pointerEnters(hidden);
    hidden->hide();
    EXPECT_EQ(cursor.depth, 0);
    pointerEnters(deleted);
    delete deleted;
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_EQ(cursor.calls, QStringList({"push", "pop", "push", "pop"}));
    EXPECT_EQ(cursor.popsWithoutPush, 0);
}

// The left box ends at x = 30, so the plain button starts there and the padded one at 30 - 8 = 22,
// overlapping its neighbour. The right box must stay put, which shows that the layout counts only
// the label.
TEST(InteractiveButton, PaddingReachesBeyondTheLabelWithoutMovingNeighbours) {
    // A row of [20 wide][button][20 wide], with and without padding on the button.
    auto row = [](QMargins padding, TextButton** out) {
        auto* w = new QWidget;
        auto* layout = new QHBoxLayout(w);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(0);
        auto* left = new QWidget;
        left->setFixedSize(20, 10);
        auto* right = new QWidget;
        right->setFixedSize(20, 10);
        *out = new TextButton(textLabel("Show all"), {Hover::ground, 8, padding});
        layout->addWidget(left);
        layout->addWidget(*out);
        layout->addWidget(right);
        layout->addStretch();
        w->resize(200, 60);
        w->layout()->activate();
        // The unique_ptr owns the whole row; `right` and the button are its children and stay
        // valid only as long as it lives.
        return std::pair{std::unique_ptr<QWidget>(w), right};
    };
    TextButton* plain = nullptr;
    TextButton* padded = nullptr;
    auto [plainRow, plainRight] = row({}, &plain);
    auto [paddedRow, paddedRight] = row(QMargins(8, 6, 8, 6), &padded);
    EXPECT_EQ(paddedRight->geometry(), plainRight->geometry());
    EXPECT_EQ(padded->geometry(), plain->geometry().marginsAdded(QMargins(8, 6, 8, 6)));

    // The margin takes hover and clicks, and the ground fills it.
    int clicks = 0;
    QObject::connect(padded, &QAbstractButton::clicked, [&] { ++clicks; });
    // (2, 2) lies inside the 8 by 6 padding and outside the label, as does the click at (3, 2).
    pointerEnters(padded, QPointF(2, 2));
    EXPECT_TRUE(padded->isHovering());
    QTest::mouseClick(padded, Qt::LeftButton, {}, QPoint(3, 2));
    EXPECT_EQ(clicks, 1);
    const QImage image = renderAndSave(*paddedRow, "interactive-ground-padding");
    // Two points inside the top and left padding must show the hover grey; one 2 above the button
    // must not, which pins the ground to the widget's edge.
    const QRect g = padded->geometry();
    EXPECT_TRUE(near(pixelAt(image, QPointF(g.center().x(), g.top() + 2)), Theme::grey(239), 2));
    EXPECT_TRUE(near(pixelAt(image, QPointF(g.left() + 2, g.center().y())), Theme::grey(239), 2));
    EXPECT_TRUE(near(pixelAt(image, QPointF(g.center().x(), g.top() - 2)), Qt::white, 2));
}

// Runs the same hover with and without motion. MotionSettings is attached to the window and the
// buttons ask it afresh at each change, so flipping it midway takes effect without rebuilding
// them.
TEST(InteractiveButton, ReduceMotionSwitchesAtOnceAndTheUnderlineNeverAnimates) {
    MotionSettings motion;
    QWidget window;
    motion.attach(window);
    auto* ghost = new TextButton(textLabel("Learn more"), {Hover::ghost, 8, {}}, &window);
    auto* ground = new TextButton(textLabel("Show all"), {Hover::ground, 8, {}}, &window);
    ghost->resize(ghost->sizeHint());
    ground->move(0, 40);
    ground->resize(ground->sizeHint());
    window.show();
    const QImage before = renderWidget(*ghost);
    {
        // With motion: the hover fades in over 0.15 s, but the link's underline is there at once.
        pointerEnters(ground);
        EXPECT_LT(ground->hoverProgress(), 1);
        pointerEnters(ghost);
        EXPECT_LT(ghost->hoverProgress(), 1);
        // Hovered and rest ghost looks differ only in the underline, so a changed image this early
        // must come from it.
        EXPECT_NE(renderWidget(*ghost), before);
        EXPECT_TRUE(orvelle::testing::waitUntil([&] { return ground->hoverProgress() == 1; }));
        pointerLeaves(ground);
        pointerLeaves(ghost);
        EXPECT_TRUE(orvelle::testing::waitUntil([&] { return ground->hoverProgress() == 0 && ghost->hoverProgress() == 0; }));
    }
    motion.setReduceMotion(true);
    pointerEnters(ground);
    EXPECT_EQ(ground->hoverProgress(), 1);
    QTest::mousePress(ground, Qt::LeftButton, {}, ground->rect().center());
    EXPECT_EQ(ground->pressProgress(), 1);
    QTest::mouseRelease(ground, Qt::LeftButton, {}, ground->rect().center());
}

// The press multiplies the white plate by grey 239 and a release inside brings back the hover's
// 249. The drag then ends 20 past the right edge, outside hitRect(), where the button must lift
// and the press progress return to 0.
TEST(InteractiveButton, ReleasingASurfaceInsideReturnsToHoverAndDraggingOutLiftsIt) {
    TextButton surface(plateLabel(Qt::white), {Hover::surface, 8, {}});
    surface.resize(surface.sizeHint());
    const QPointF plate(4, surface.height() / 2.0);
    pointerEnters(&surface);
    QTest::mousePress(&surface, Qt::LeftButton, {}, surface.rect().center());
    EXPECT_TRUE(near(pixelAt(renderWidget(surface), plate), Theme::grey(239), 1));
    QTest::mouseRelease(&surface, Qt::LeftButton, {}, surface.rect().center());
    EXPECT_EQ(surface.phase(), InteractiveStyle::Phase::hovered);
    EXPECT_TRUE(near(pixelAt(renderWidget(surface), plate), Theme::grey(249), 1));

    // Pressed, then dragged outside: the press look goes although no release happened.
    QTest::mousePress(&surface, Qt::LeftButton, {}, surface.rect().center());
    QTest::mouseMove(&surface, QPoint(surface.width() + 20, 4));
    EXPECT_FALSE(surface.isDown());
    EXPECT_EQ(surface.pressProgress(), 0);
}

// The disc has radius 14 around (14, 14). The corner point (1, 1) is about 18.4 away and must take
// neither hover nor click, while (14, 3) is 11 away and takes both.
TEST(SymbolButton, OnADiscTheDiscIsTheHitShape) {
    SymbolButton close({.name = "xmark", .size = 11, .color = Theme::inkSecondary, .frame = QSizeF(28, 28),
                           .circle = Theme::grey(239)},
                          {Hover::pale, 8, {}}, "Close");
    close.resize(close.sizeHint());
    int clicks = 0;
    QObject::connect(&close, &QAbstractButton::clicked, [&] { ++clicks; });
    pointerEnters(&close, QPointF(1, 1));
    EXPECT_FALSE(close.isHovering()) << "the frame's corner lies outside the disc";
    QTest::mouseClick(&close, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 0);
    pointerLeaves(&close);
    pointerEnters(&close, QPointF(14, 3));
    EXPECT_TRUE(close.isHovering());
    QTest::mouseClick(&close, Qt::LeftButton, {}, QPoint(14, 3));
    EXPECT_EQ(clicks, 1);
}

// A label box at (0, 0) puts the widget at (-6, -4), partly outside its parent. Both layouts must
// allow that negative position instead of pushing the button inward, which would move the label.
TEST(InteractiveButton, PaddingAtALayoutsEdgeStillReachesOutside) {
    // Boxes that touch the parent's top-left corner: in a flow and in a row without margins.
    const QMargins padding(6, 4, 6, 4);
    QWidget block;
    auto* flow = new FlowLayout(8, &block);
    auto* chip = new TextButton(textLabel("Formal"), {Hover::ground, 8, padding});
    flow->addWidget(chip);
    block.resize(300, 40);
    flow->activate();
    const QSize label = chip->sizeHint().shrunkBy(padding);
    EXPECT_EQ(chip->geometry(), QRect(QPoint(0, 0), label).marginsAdded(padding));

    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* link = new TextButton(textLabel("Learn more"), {Hover::ghost, 8, padding});
    // The alignment holds the button in the top left corner at its hint's size instead of letting
    // it fill the row's cell.
    layout->addWidget(link, 0, Qt::AlignLeft | Qt::AlignTop);
    row.resize(300, 40);
    layout->activate();
    EXPECT_EQ(link->geometry().topLeft(), QPoint(-6, -4));
    EXPECT_EQ(link->size(), link->sizeHint());
}

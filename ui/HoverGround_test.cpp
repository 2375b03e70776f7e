/*
 * These tests send pointer events to the hover widgets and compare what follows: the recorded
 * hover state, the depth of a recording cursor stack, and single pixels of the rendered widget.
 * The last two run inside shown windows with motion settings attached, to check which transitions
 * jump under reduce motion and how a watch reports to its caller.
 */
#include "ui/CardRow.h"
#include "ui/HoverGround.h"
#include "ui/HoverWatch.h"
#include "ui/ListRow.h"

#include "ui/Font.h"
#include "ui/InteractiveStyle.h"
#include "ui/Theme.h"
#include "ui/MotionSettings.h"
#include "ui/testsupport/Pointer.h"
#include "ui/testsupport/RecordingCursorStack.h"
#include "ui/testsupport/Screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

namespace {
QLabel* text(const QString& s) {
    auto* label = new QLabel(s);
    label->setFont(Font::system(13));
    return label;
}
}  // namespace

TEST(HoverGround, GroundShowsOnlyWhileEnabledAndReachesIntoThePadding) {
    // Declared before the page, so it outlives the widgets that push to and pop from it.
    RecordingCursorStack cursor;
    QWidget page;
    CursorStack::install(&page, &cursor);
    auto* layout = new QHBoxLayout(&page);
    layout->setContentsMargins(20, 20, 20, 20);
    QLabel* content = text("Sort by date");
    auto* ground = new HoverGround(content, 8, QMargins(8, 6, 8, 6));
    layout->addWidget(ground);
    layout->addStretch();
    page.resize(240, 70);
    layout->activate();
    ground->layout()->activate();
    // The layout box is the content's; the widget reaches the padding beyond it.
    EXPECT_EQ(ground->geometry().left(), 20 - 8);
    // The content starts where the padding ends, so it stands at (20, 20) on the page: 20 - 8 + 8
    // across.
    EXPECT_EQ(content->geometry().topLeft(), QPoint(8, 6));
    EXPECT_EQ(ground->size(), content->size().grownBy(QMargins(8, 6, 8, 6)));

    // (2, 2) lies in the padding, outside the content that starts at (8, 6), so this also checks
    // that the hover area includes the padding.
    pointerEnters(ground, QPointF(2, 2));
    EXPECT_TRUE(ground->showsGround());
    EXPECT_EQ(cursor.depth, 1);
    const QRect g = ground->geometry();
    QImage image = renderAndSave(page, "hover-ground-hovered");
    // Three in from the left edge is still inside the padding of 8, so the label's text can't
    // cover the sampled pixel.
    EXPECT_TRUE(near(pixelAt(image, QPointF(g.left() + 3, g.center().y())), InteractivePalette::groundHover, 2));

    // Disabled: the hover is still recorded, but no ground and no hand.
    ground->setEnabled(false);
    EXPECT_TRUE(ground->isHovering());
    EXPECT_FALSE(ground->showsGround());
    EXPECT_EQ(cursor.depth, 0);
    image = renderAndSave(page, "hover-ground-disabled");
    EXPECT_TRUE(near(pixelAt(image, QPointF(g.left() + 3, g.center().y())), Qt::white, 2));
    // Enabled again under the pointer: the ground returns (its fill follows the recorded hover).
    ground->setEnabled(true);
    EXPECT_TRUE(ground->showsGround());
    pointerLeaves(ground);
    EXPECT_FALSE(ground->isHovering());
    // Disabling has already taken the hand away, so the later leave must not pop it a second time.
    EXPECT_EQ(cursor.popsWithoutPush, 0);
}

TEST(CardRow, LightsUpWithDarkerHairlineAndAlwaysFades) {
    RecordingCursorStack cursor;
    CardRow card(12);
    CursorStack::install(&card, &cursor);
    auto* layout = new QHBoxLayout(&card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(text("Calendar"));
    card.resize(220, 48);
    const QImage rest = renderAndSave(card, "card-row-rest", Theme::hairline);
    EXPECT_TRUE(near(pixelAt(rest, {6, 24}), Qt::white, 1));
    // A quarter of a unit in from the edge samples the border line, while 6 in samples the fill,
    // still left of the label behind its margin of 16.
    EXPECT_TRUE(near(pixelAt(rest, {0.25, 24}), CardRow::border, 3));
    pointerEnters(&card);
    EXPECT_EQ(cursor.depth, 1);
    const QImage hovered = renderAndSave(card, "card-row-hovered", Theme::hairline);
    EXPECT_TRUE(near(pixelAt(hovered, {6, 24}), InteractivePalette::surfaceHover, 1));
    EXPECT_TRUE(near(pixelAt(hovered, {0.25, 24}), CardRow::borderHover, 3));
    pointerLeaves(&card);
    EXPECT_EQ(cursor.depth, 0);
    // A row removed while hovered takes its pointing hand with it, exactly once.
    auto* row = new ListRow;
    CursorStack::install(row, &cursor);
    pointerEnters(row);
    EXPECT_EQ(cursor.depth, 1);
    delete row;
    // No leave event is sent before the delete, so the depth can return to 0 only if destroying
    // the row pops its hand.
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_EQ(cursor.popsWithoutPush, 0);
}

TEST(ListRow, TurnsGreyUnderThePointer) {
    ListRow row;
    auto* layout = new QHBoxLayout(&row);
    layout->addWidget(text("Dictation from Mail"));
    row.resize(260, 40);
    pointerEnters(&row);
    const QImage hovered = renderAndSave(row, "list-row-hovered", Qt::black);
    // A pixel this close to the corner shows the hover grey only if the row's fill reaches its
    // edges without noticeable rounding.
    EXPECT_TRUE(near(pixelAt(hovered, {1, 1}), InteractivePalette::surfaceHover, 1));
    pointerLeaves(&row);
    EXPECT_TRUE(near(pixelAt(renderWidget(row, Qt::black), {1, 1}), Qt::white, 1));
}

// The same setting gives two results: HoverGround passes animated() to its tween and arrives at
// once, while CardRow and ListRow still run their fade.
TEST(HoverModifiers, ReduceMotionStopsTheGroundAnimationButNotTheRows) {
    MotionSettings motion;
    motion.setReduceMotion(true);
    QWidget window;
    motion.attach(window);
    auto* ground = new HoverGround(text("Sort"), 8, QMargins(4, 4, 4, 4), &window);
    auto* card = new CardRow(12, &window);
    auto* row = new ListRow(&window);
    card->setGeometry(0, 40, 100, 40);
    row->setGeometry(0, 90, 100, 40);
    window.show();
    for (QWidget* w : {static_cast<QWidget*>(ground), static_cast<QWidget*>(card), static_cast<QWidget*>(row)})
        pointerEnters(w);
    EXPECT_EQ(ground->groundProgress(), 1);
    // Checked before the event loop runs again, while the rows' fades can't have finished; the
    // wait below then proves that they do reach 1.
    EXPECT_LT(card->hoverProgress(), 1);
    EXPECT_LT(row->hoverProgress(), 1);
    EXPECT_TRUE(orvelle::testing::waitUntil([&] { return card->hoverProgress() == 1 && row->hoverProgress() == 1; }));
}

TEST(HoverWatch, WatchesAnyViewIntoTheCallersFlag) {
    MotionSettings motion;
    QWidget window;
    motion.attach(window);
    auto* label = text("Plain label");
    label->setParent(&window);
    window.show();
    bool hovering = false;
    int changes = 0;
    auto* watch = new HoverWatch(label, [&](bool on) {
        hovering = on;
        ++changes;
    });
    pointerEnters(label);
    // The second enter repeats the state already held and must not reach the callback. The enter
    // and the later hide therefore make 2 changes, not 3.
    pointerEnters(label);
    EXPECT_TRUE(hovering);
    EXPECT_TRUE(watch->isHovering());
    // Hidden under the pointer: no longer hovered, whatever leave event it missed.
    label->hide();
    EXPECT_FALSE(hovering);
    EXPECT_EQ(changes, 2);
    motion.setReduceMotion(true);
    // The watch was created before the setting changed, so animated() has to look it up on each
    // call.
    EXPECT_FALSE(watch->animated());
}
